#pragma once
// What the two windows over a chosen period's bill lines share (收缴历史欠费
// and 电费查询): the period pickers, the number and name boxes that exclude
// each other, the bill list with its face and browse buttons, the state
// stamp over the face and the late fee shown as "违约金".
#include "BillFace.h"
#include "FormWindow.h"
#include "LateFee.h"
#include "PastBills.h"
#include <QSqlRecord>
#include <initializer_list>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Recordset;

class PastBillForm : public FormWindow {
    Q_OBJECT
public:
    explicit PastBillForm(const char* name, const QString& caption, const QString& searchCaption,
                          QWidget* parent = nullptr);

protected:
    void load() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    // The period of the two pickers, "yyyymm".
    Period chosenPeriod() const;
    // Runs the number and then the name search over the period's tables
    // (which lines: the window's choice); says "用户不存在！" or how many lines
    // a name found. False when the search could not run.
    bool search(PastBills::Lines which, bool refuseCurrent);
    // Empties the list (no line, the face blank).
    void emptyList();
    bool hasLine() const;
    PastBills::LineKey shownKey() const;
    Period shownPeriod() const;
    int shownInt(const Schema::ColumnOf<int>& column) const;
    // The face from the shown line; the window adds its stamp and fee.
    virtual void showLine() = 0;
    // Face captions of the shown line with the fee: "违约金" and the fee in
    // the fifth item row when the fee is above 0, the total with the fee.
    void fillFace(Decimal fee);
    // The late fee of the shown line computed now (PastBills::lateFees over
    // the meter's lines in the list): the meter's fee on the line that
    // carries it, 0 on its other lines and once the fee was kept with one
    // of them; nothing when it cannot be (the fee's parameters refused at
    // the window's opening, or a failure, which is told).
    std::optional<Decimal> computedLateFee();
    // The key of line `record` of the list.
    PastBills::LineKey keyAt(int record) const;
    // The fee's parameters, read again when they were refused at opening
    // (the refusal is told again); false while they are refused.
    bool feeParametersReady();
    // After printing: the number box focused, both boxes empty, 打印 off.
    void resetSearch();
    // The window's layout, as in 收缴当期电费: the condition frame on top, the
    // face at the left and in a column beside it `choices`, the browse frame
    // and at its foot `buttons`. The whole face shows in a main window of 800×600.
    void layOut(std::initializer_list<QWidget*> choices, std::initializer_list<QPushButton*> buttons);

    QComboBox *yearList, *monthList;
    QLineEdit *txtid, *txtname;
    QPushButton *cmdkp, *cmdDY, *cmdexit, *cmdhelp;
    QGroupBox* conditionFrame; // 条件
    QGroupBox* browseFrame;    // 浏览发票
    BillFace* billFace;
    BillFaceArea* faceArea; // what the window's layout places: the face, scrolled where room is short
    QFrame* stampFrame;        // the stamp's frame
    QLabel* stampLabel;        // the stamp
    Recordset* m_bills;
    BillNavButtons m_nav;
    std::optional<LateFee::Parameters> m_fee; // nothing: refused or not read
    // The tables and the period of the last search.
    PastBills::PeriodTables m_tables;
    Period m_period;
};
