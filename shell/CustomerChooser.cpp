/*
 * Resolves a typed number or a candidate list to one customer, asking the operator only when
 * several candidates remain.
 */
#include "CustomerChooser.h"
#include "Prompt.h"

CustomerChoice chooseCustomer(QSqlDatabase db, const QString& typed)
{
    return chooseCustomer(CustomerNumbers::Candidates(db, typed));
}

CustomerChoice chooseCustomer(const QList<CustomerNumbers::Candidate>& candidates, const QString& text)
{
    if (candidates.isEmpty()) return {};
    if (candidates.size() == 1) return {candidates.first().number};
    Prompt::ChoiceRequest r;
    r.title = QStringLiteral("选择用户");
    r.text = text;
    r.headers = CustomerNumbers::chooserHeaders();
    for (const auto& c : candidates) r.rows << CustomerNumbers::chooserRow(c);
    const std::optional<int> row = Prompt::choose(r);
    // An empty number alone would read as nobody found, so closing the list is marked separately.
    if (!row) return {QString(), true};
    return {candidates.at(*row).number};
}

CustomerChoice choosePresentCustomer(QSqlDatabase db, const QString& typed)
{
    QList<CustomerNumbers::Candidate> present;
    // Closed customers are dropped first, so one open among three is taken without a question.
    for (const auto& c : CustomerNumbers::Candidates(db, typed))
        if (!c.closed) present << c;
    return chooseCustomer(present);
}
