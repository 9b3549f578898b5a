#pragma once
// The meter pane of the meter windows: one meter record in bound fields
// (frame 电表信息) and its billing mode with the split items (frame 定比设置).
// The pane holds the meter and item record sets; edits wait in them until
// saveMeter() writes the items and the meter in one transaction, or
// cancelMeterEdit() drops them.
//
// The window around it keeps the tree and says which customer the tariff
// lists are for, and whether the shown meter is a new one.
#include "Period.h"
#include "Decimal.h"
#include <QSqlDatabase>
#include <QWidget>

class DataCombo;
class EditGrid;
class FieldBinder;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Recordset;
namespace Records {
struct Query;
}

class MeterPane : public QWidget {
    Q_OBJECT
public:
    // NewMeter: the fields of a meter being set up. Archive: the meters in
    // the register, with their final readings (电表终值, 峰表终值, 谷表终值)
    // and without the reading cycle; a reactive meter loses its tariff at
    // every save, not only when it is new.
    enum class Layout { NewMeter, Archive };
    explicit MeterPane(QWidget* parent = nullptr) : MeterPane(Layout::NewMeter, parent) {}
    MeterPane(Layout layout, QWidget* parent);

    // The window's connection; fills the meter-type and model lists.
    void setConnection(QSqlDatabase db);
    QSqlDatabase connection() const;

    Recordset* meterRecords() const { return m_meters; }
    Recordset* itemRecords() const { return m_ratioItems; }
    EditGrid* itemGrid() const { return ratioGrid; }
    QGroupBox* meterFrame() const { return meterFieldsFrame; }
    QGroupBox* itemFrame() const { return ratioFrame; }

    // What the pane shows: nothing, the meters of a customer (the first one
    // current), one meter, or the meters of a customer by short number.
    void showNothing();
    void showCustomerMeters(const QString& customerNumber);
    void showMeter(const QString& meterNumber);
    void showMetersOfShortNumber(const QString& shortNumber);
    bool hasMeter() const;
    QString meterNumber() const;

    // LoadTariffChoices: the item list and the 电价 list offer the tariffs at
    // the customer's prices.
    void loadTariffChoices(const QString& customerNumber);
    // A pane that is only looked at: the tariff box shows the stored 电价号
    // itself, without a list to choose from.
    void showStoredTariff() { m_storedTariff = true; }
    // ShowRatioItems: the billing mode of the current meter and its items.
    void showRatioItems();

    // A new meter of the customer with the next number and the defaults,
    // pending until saved; returns its number. Throws DbError (RangeFull).
    QString addMeter(const QString& customerNumber);
    bool isNewMeter() const { return m_newMeter; }

    // Edit mode: both frames enabled.
    void setEditing(bool on);
    bool isEditing() const { return m_editing; }

    // SaveMeter: checks the fixed ratios, then writes the items and the
    // meter in one transaction. On a refusal or a failure it tells why and
    // keeps everything pending; returns whether it saved. A new meter whose
    // number another workstation took meanwhile is saved under the next
    // free number (see savedNumber()).
    bool saveMeter();
    // What every write of the shown meter does first: the typed texts
    // checked, the reactive-meter tariff, the dates of the pickers. Throws
    // DbError (DataFormatError) for a text its column cannot take.
    void prepareMeterWrite();
    QString savedNumber() const { return m_savedNumber; }
    // CancelMeterEdit: drops the pending meter and item changes.
    void cancelMeterEdit();

private:
    void chooseBillingMode(const QString& mode);
    void addSplitItem();
    void deleteSplitItem();
    void gridClicked();
    void chooseItemTariff(int index);
    void parentMeterFlagChosen(const QString& flag);
    void timeOfUseToggled(bool on);
    void highLiftToggled(bool on);
    void recordShown();
    void showMeters(const Records::Query& query);
    void claimKeys(QSqlDatabase db);
    QString currentMode() const;
    // The meter's 电价号 is one the customer is offered (or "0" for a
    // reactive meter); says why not.
    bool tariffAcceptable();
    QStringList pendingItemKeys() const;

    Recordset *m_meters, *m_ratioItems;
    Recordset *m_types, *m_models, *m_tariffs, *m_masters;
    FieldBinder* m_binder;
    QGroupBox *meterFieldsFrame, *ratioFrame;
    QLineEdit* txtFields[29] = {};
    DataCombo *meterKindList, *modelList, *tariffList, *parentMeterList;
    QComboBox *cbozmbbz, *cbocszq, *stateList, *cboctbb, *cboDJ;
    QDateEdit *DTPzbrq, *DTP;
    QCheckBox *timeOfUseCheck, *highLiftCheck;
    QRadioButton *opf, *opb, *opl, *preferentialOption;
    QPushButton *cmdadd, *cmddelete;
    EditGrid* ratioGrid;
    QString m_customer;   // the customer the tariff lists are for
    QString m_savedNumber;
    Period m_period;          // the business period the window was opened in
    QStringList m_tariffCodes; // the 电价号 the customer is offered
    Layout m_layout;
    bool m_newMeter = false;
    bool m_editing = false;
    bool m_showing = false;
    bool m_storedTariff = false;
    // Whether the operator set the install and calibration dates since the
    // meter was shown: an untouched date is written as it was stored.
    bool m_installedSet = false, m_testedSet = false;
};
