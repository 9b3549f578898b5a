#pragma once
// 当期电费收费管理: the cashier finds the period's calculated bills by
// district, customer number or name, looks at them on the bill face and
// prints them as numbered invoices, taking the money at the counter or
// handing the bills to a collector.
#include "BillFace.h"
#include "FormWindow.h"
#include "Period.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class Recordset;
namespace Invoicing {
struct InvoiceRequest;
struct LineList;
}

class frmDFSQ : public FormWindow {
    Q_OBJECT
public:
    explicit frmDFSQ(QWidget* parent = nullptr);
    BillFace* face() const { return billFace; }
    Recordset* list() const { return billLines; }
    // What the cashier is told when the printer stopped taking invoices: none
    // kept, or the numbers of those printed and kept.
    static QString notPrintedMessage(const QStringList& kept);

protected:
    void load() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Search { District, Number, Name };
    void FindBillsToInvoice();
    void showDistrict();
    void emptyList();
    void setList(const Invoicing::LineList& list);
    void fillFace();
    void PrintInvoicesAndCollect();
    void afterPrint();
    // The chosen lines invoiced in one transaction, then printed as one job
    // with no transaction open; the invoices whose pages did not come out
    // are taken back.
    void printJob(const QList<int>& chosen, RefusedPage refused);
    // Points the invoice request at record `record` of the list and shows it.
    void aimAt(int record, Invoicing::InvoiceRequest& r);
    QString lineName(const QString& meter, const QString& segment) const;
    // After a run: what was passed over, and the list as it now stands.
    void tellPassedOver(const QStringList& taken, const QStringList& changed, bool done);
    // The face from one line as its invoice recorded it.
    void showLine(const Recordset& line);
    void showLine(const BillLine& line);

    BillFace* billFace;
    BillFaceArea* faceArea; // the face, scrolled where the window is short of room
    QLabel* stampLabel;
    Recordset* billLines;
    QRadioButton *districtOption, *numberOption, *nameOption;
    QComboBox* districtList;
    QLineEdit *txtid, *txtname;
    QPushButton *cmdkp, *cmdDY, *cmdexit, *cmdhelp;
    QRadioButton *counterOption, *doorToDoorOption; // 坐收, 走收
    QRadioButton *cashOption, *chequeOption; // 现金, 支票
    BillNavButtons m_nav;
    Period m_period; // the business period the window was opened for
};
