#pragma once
// 欠费收缴管理: the bills of a closed period collected at the counter with
// their late fee; printing the invoices is the collection.
#include "PastBillForm.h"
#include <QHash>

class QRadioButton;

class frmSQQF : public PastBillForm {
    Q_OBJECT
public:
    explicit frmSQQF(QWidget* parent = nullptr);

    inline static const QString kNoPrinter = QStringLiteral("请安装打印机驱动程序后重试,谢谢");
    // What the cashier is told when the printer stopped taking invoices: none
    // kept, or the numbers of those printed and collected.
    static QString notPrintedMessage(const QStringList& kept);
    // What the cashier is asked when amounts changed after the face showed
    // them: one entry per line changed, its amount now and as shown.
    static QString amountsChangedQuestion(const QStringList& entries);
    static QString amountChangedEntry(const PastBills::LineKey& line, Decimal now, Decimal shown);

protected:
    void load() override;
    void showLine() override;

private:
    void FindArrearsBills();
    void PrintArrearsInvoicesAndCollect();
    // The face of the shown line with the given fee, or the fee computed now.
    void drawFace(std::optional<Decimal> fee);
    // Amounts changed since the face showed them: the list is read again,
    // the first changed line shown with its amounts now, the cashier asked
    // whether to collect them. True for yes.
    bool showAgainAndAsk(const PastBills::AmountsChanged& e, const QList<PastBills::ToCollect>& shown);

    QRadioButton *cashOption, *chequeOption, *counterOption, *doorToDoorOption;
    std::optional<Decimal> m_lateFee; // of the shown line; nothing when it could not be computed
    // The fee each line of the list was last shown with on the face, by
    // meter and segment: what 打印 collects, and nothing else unasked.
    QHash<QString, Decimal> m_shownFees;
    Period m_openedFor; // the business period the window was opened for
};
