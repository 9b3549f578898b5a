#pragma once
// 电费查询: a customer's bills of a chosen period, current or closed, on the
// face with their state stamp and the late fee accrued; voids an invoice and
// reprints a voided one under a number typed by hand.
#include "PastBillForm.h"

class frmDFCX : public PastBillForm {
    Q_OBJECT
public:
    explicit frmDFCX(QWidget* parent = nullptr);

    inline static const QString kNoPrinter = QStringLiteral("请安装打印机驱动程序后重试,谢谢");
    // A reprint whose page did not come out and could not be taken back.
    static QString keptWithoutPaper(const QString& number)
    {
        return QStringLiteral("发票%1没有打印出来，但已经保存为重打的发票，请将其作废后重新打印。").arg(number);
    }

protected:
    void load() override;
    void showLine() override;

private:
    void QueryBills();
    void UpdateActionButtons();
    void VoidInvoice();
    void ReprintInvoice();
    // The late fee of the shown line: the stored one, else computed now,
    // in whole yuan, and then stored.
    Decimal lateFee();
    // The invoice of the shown line as the window shows it.
    PastBills::ShownInvoice shownInvoice() const;

    QPushButton* cmdZF;
};
