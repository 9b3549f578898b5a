#pragma once
// 用电客户档案管理: the network tree down to the meters at the left, four
// pages at the right: the customers of the chosen office or district, the
// chosen district's transformer, the chosen customer (edited, and moved to
// another district of its office) and the chosen meter (the meter pane,
// edited with its split items). A customer or meter whose current-period
// rows are already invoiced, settled or paid is not edited.
#include "Period.h"
#include "FormWindow.h"
#include "StationTree.h"
#include <QSqlDatabase>

class DataCombo;
class EditGrid;
class FieldBinder;
class FieldEditorWithGrid;
class KeyedTree;
class MeterPane;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class Recordset;

class frmYHDAGL : public FormWindow {
    Q_OBJECT
public:
    explicit frmYHDAGL(QWidget* parent = nullptr);
    MeterPane* pane() const { return m_pane; }
    bool isEditingCustomer() const;
    bool isEditingMeter() const { return m_meterEditing; }
    // The district the customer is being moved to; empty when none.
    QString moveTarget() const { return m_moveTo; }

    enum Page { ListPage = 0, DistrictPage = 1, CustomerPage = 2, MeterPage = 3 };

protected:
    void load() override;

private:
    void buildListPage(QWidget* page);
    void buildDistrictPage(QWidget* page);
    void buildCustomerPage(QWidget* page);
    void buildMeterPage(QWidget* page);

    void ArchiveNodeClicked(const QString& key);
    void showCustomer(const QString& number);
    void listCustomers(const QString& prefix, const QString& caption);
    void fillDistrictChoices(const QString& officeCode);
    void fillDistrictMeters(const QString& districtCode);
    void find(bool next);

    void ModifyCustomer();
    void SaveCustomer();
    void CustomerEditEnded();
    void DistrictChosen(const QString& district);
    void RenameCustomerNode(const QString& name);

    void ModifyMeter();
    void SaveMeter();
    void CancelMeterEdit();
    void setMeterEditing(bool on);
    void setBrowsing(bool on);

    QSqlDatabase db() const;
    QString shownCustomer() const;

    KeyedTree* customerTree;
    StationTree* m_tree;
    QTabWidget* archiveTabs;
    Recordset *m_customer, *m_customerList, *m_transformer, *m_totalMeters, *m_natures, *m_areas;
    Recordset *m_industries, *m_districts, *m_districtMeters;
    FieldBinder *m_customerBinder, *m_districtBinder;
    FieldEditorWithGrid* m_customerEditor;
    MeterPane* m_pane;
    QLabel* lbtqll;
    EditGrid *totalMeterGrid, *customerListGrid;
    QGroupBox *districtFrame, *customerFrame;
    SearchFrame m_search;
    QLineEdit* txtName;
    DataCombo *districtMeterList, *industryList, *districtList, *areaList, *kindList;
    QComboBox* cboProperty;
    QPushButton *cmdxg, *cmdbc, *cmdcx, *cmdgl, *cmdsave, *cmdcancel, *cmdhelp, *cmdexit;
    QString m_editNumber; // the customer being edited, as stored
    QString m_moveTo;     // the district it moves to at 保存
    QString m_districtBefore;
    Period m_period; // the business period the window works in
    bool m_meterEditing = false;
};
