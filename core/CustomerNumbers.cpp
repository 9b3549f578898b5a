/*
 * Finds the customers a typed number or part of a name can mean, and the numbers a customer had
 * before. Typed text first passes typedNumber(), which settles whether it is a whole number or a
 * short one without the office; the searches then match the full value or the part behind the
 * office code. Results are Candidate rows, which chooserHeaders() and chooserRow() lay out for a
 * list. The pattern functions escape text for LIKE.
 */
#include "CustomerNumbers.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QSqlQuery>

namespace CustomerNumbers {

namespace {
// Only ASCII 0 to 9 pass, so full-width digits are refused, and so is an empty text.
bool digitsOnly(const QString& t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return !t.isEmpty();
}

// collect() reads these by position, so their order must agree with the indexes there.
const QString kColumns = QStringLiteral("c.用户编号, y.营业站名称, c.用户名称, c.联系地址");

QList<Candidate> collect(QSqlDatabase db, const QString& table, const QString& where, const QVariantList& binds,
                         bool closed)
{
    // The business office is the number's first two characters.
    const QString sql = QStringLiteral("select %1 from %2 c left join zd_yyz y on y.营业站编号 = substr(c.用户编号, 1, %3) "
                                       "where %4 order by c.用户编号")
                            .arg(kColumns, table)
                            .arg(OrgCode::kOfficeWidth)
                            .arg(where);
    QList<Candidate> out;
    QSqlQuery q = Sql::run(db, sql, binds);
    while (q.next()) {
        Candidate c;
        c.number = q.value(0).toString().trimmed();
        c.office = q.value(1).toString().trimmed();
        // The left join keeps a customer whose office has no row in zd_yyz; the office code then
        // stands in for the name.
        if (c.office.isEmpty()) c.office = OrgCode::officeOf(c.number);
        c.name = q.value(2).toString().trimmed();
        c.address = q.value(3).toString().trimmed();
        c.closed = closed;
        out << c;
    }
    return out;
}
} // namespace

std::optional<QString> typedNumber(const QString& typed)
{
    const QString t = typed.trimmed();
    if ((t.size() != kShortWidth && t.size() != OrgCode::kCustomerWidth) || !digitsOnly(t)) return std::nullopt;
    return t;
}

bool isWhole(const QString& number)
{
    const QString t = number.trimmed();
    return t.size() == OrgCode::kCustomerWidth && digitsOnly(t);
}

QList<Candidate> Candidates(QSqlDatabase db, const QString& typed)
{
    const auto n = typedNumber(typed);
    if (!n) return {};
    // A short number can belong to several offices: with two office characters and nine in all,
    // 0001234 matches both 010001234 and 020001234, and each becomes a candidate.
    QString where;
    if (n->size() == OrgCode::kCustomerWidth)
        where = QStringLiteral("c.用户编号 = ?");
    else
        where = QStringLiteral("substr(c.用户编号, %1) = ? and length(c.用户编号) = %2")
                    .arg(OrgCode::kOfficeWidth + 1)
                    .arg(OrgCode::kCustomerWidth);
    QList<Candidate> out = collect(db, QStringLiteral("yh_jbxx_yh"), where, {*n}, false);
    // Closed customers come after the open ones, and a number found in both tables is kept only as
    // the open customer.
    for (const Candidate& c : collect(db, QStringLiteral("yh_xh_yh"), where, {*n}, true)) {
        bool known = false;
        for (const Candidate& o : out) known = known || o.number == c.number;
        if (!known) out << c;
    }
    return out;
}

QList<Candidate> CandidatesIn(QSqlDatabase db, const QString& table, const QString& typed, const QString& where,
                              const QVariantList& binds)
{
    const auto n = typedNumber(typed);
    if (!n) return {};
    // The customer number is the meter number's first nine characters.
    QString sql = QStringLiteral("select 电表编号, 用户名称, 用户地址 from %1 where ").arg(table);
    QVariantList all;
    if (n->size() == OrgCode::kCustomerWidth) {
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), *n);
        sql += c.sql;
        all = c.binds;
    } else {
        const auto c = OrgCode::shortCustomerIs(Sql::quoted(QStringLiteral("电表编号")), *n);
        sql += c.sql;
        all += c.binds;
    }
    // The parentheses keep an "or" in the caller's condition from undoing the number condition.
    // Its binds are appended last because its placeholders come last.
    if (!where.isEmpty()) {
        sql += QStringLiteral(" and (%1)").arg(where);
        all += binds;
    }
    // The order puts all meters of one customer next to each other, which lets the loop below drop
    // repeats by comparing with the last candidate only.
    sql += QStringLiteral(" order by 电表编号");
    QList<Candidate> out;
    QSqlQuery q = Sql::run(db, sql, all);
    while (q.next()) {
        const QString number = OrgCode::customerOf(q.value(0).toString().trimmed());
        // Two meters that begin with 010001234 give one candidate, with the name and address of
        // the first meter row.
        if (number.size() != OrgCode::kCustomerWidth || (!out.isEmpty() && out.last().number == number)) continue;
        out << Candidate{number, QString(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(), false};
    }
    for (Candidate& c : out) {
        QSqlQuery o = Sql::run(db, QStringLiteral("select 营业站名称 from zd_yyz where 营业站编号 = ?"),
                               {OrgCode::officeOf(c.number)});
        c.office = o.next() ? o.value(0).toString().trimmed() : QString();
        if (c.office.isEmpty()) c.office = OrgCode::officeOf(c.number);
    }
    return out;
}

QStringList earlierNumbers(QSqlDatabase db, const QString& number)
{
    QStringList out;
    // Numbers still to be traced wait in this queue, so nearer predecessors are listed before
    // remoter ones: if A became B and B became C, asking for C gives B, then A.
    QStringList next{number.trimmed()};
    // Each move gives a number never given before; the bound guards against
    // damaged rows only.
    while (!next.isEmpty() && out.size() < 64) {
        const QString n = next.takeFirst();
        for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 编号 from yh_yybh where 新编号 = ? order by 停用日期 desc, 编号"), {n})) {
            const QString old = r.value(0).toString().trimmed();
            // Skipping numbers already listed also ends a chain that leads back into itself.
            if (old.size() != OrgCode::kCustomerWidth || out.contains(old)) continue;
            out << old;
            next << old;
        }
    }
    return out;
}

QList<Candidate> CandidatesByName(QSqlDatabase db, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty()) return {};
    // Only the table of open customers is searched by name. The escape clause names the backslash
    // that containsPattern() puts before wildcards.
    return collect(db, QStringLiteral("yh_jbxx_yh"), QStringLiteral("c.用户名称 like ? escape '\\'"),
                   {containsPattern(n)}, false);
}

QStringList chooserHeaders()
{
    return {QStringLiteral("营业站"), QStringLiteral("用户编号"), QStringLiteral("用户名称"), QStringLiteral("联系地址")};
}

QStringList chooserRow(const Candidate& c)
{
    // The cells must keep the order of chooserHeaders().
    return {c.office, c.number, c.closed ? c.name + QStringLiteral("（已销户）") : c.name, c.address};
}

namespace {
QString escaped(const QString& text)
{
    QString out;
    for (QChar ch : text) {
        // The backslash is escaped as well, otherwise one in the text would act on the character
        // after it: 5%_a becomes 5\%\_a. A statement using the result needs the matching escape
        // clause.
        if (ch == u'%' || ch == u'_' || ch == u'\\') out += u'\\';
        out += ch;
    }
    return out;
}
} // namespace

QString containsPattern(const QString& text) { return u'%' + escaped(text) + u'%'; }

// With no leading wildcard the text must stand at the start of the value; an empty text gives a
// bare %, which matches every value that is not null.
QString beginsPattern(const QString& text) { return escaped(text) + u'%'; }

} // namespace CustomerNumbers
