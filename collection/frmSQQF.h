#pragma once
// 欠费收缴管理: the bills of a closed period collected at the counter with
// their late fee; printing the invoices is the collection.
#include "PastBillForm.h"

class QRadioButton;

class frmSQQF : public PastBillForm {
    Q_OBJECT
public:
    explicit frmSQQF(QWidget* parent = nullptr);

    inline static const QString kNoPrinter = QStringLiteral("请安装打印机驱动程序后重试,谢谢");
    // What the cashier is told when the printer stopped taking invoices: none
    // kept, or the numbers of those printed and collected.
    static QString notPrintedMessage(const QStringList& kept);

protected:
    void load() override;
    void showLine() override;

private:
    void FindArrearsBills();
    void PrintArrearsInvoicesAndCollect();

    QRadioButton *Option4, *Option5, *Option6, *Option7;
    std::optional<Decimal> m_lateFee; // of the shown line; nothing when it could not be computed
    QString m_openedFor; // the business period the window was opened for
};
