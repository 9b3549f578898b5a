/*
 * Finds the customers that a typed number or name may mean. Typed numbers pass through typedNumber
 * first, and text it refuses gives an empty list without a query. Candidates and CandidatesByName
 * share collect, which reads the register or the closed accounts; CandidatesIn instead derives
 * customers from the meter numbers in a month's rows. earlierNumbers follows retired numbers
 * backwards, and chooserRow turns a candidate into the cells shown to the operator.
 */
#include "CustomerNumbers.h"
#include "OrgCode.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Statements.h"

namespace CustomerNumbers {

using schema::BusinessOffices;
using schema::Customers;
using schema::Readings;
using schema::RetiredNumbers;

namespace {
// Accepts only the ASCII digits 0 to 9, not the digits of other scripts, and refuses an empty
// text.
bool digitsOnly(const QString& t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return !t.isEmpty();
}

// A customer of the register or of the closed accounts (%1, which share
// their columns) with the name of its business office, the number's first
// two characters (%2); %3: which customers.
using Listed = Sql::Row<Customers::number, BusinessOffices::name, Customers::name, Customers::address>;
// The left join keeps a customer whose office code has no row; the office name then comes back
// empty and collect puts the code in its place.
const QString& kListed()
{
    return Sql::text<"select c.{Customers.number}, y.{BusinessOffices.name}, c.{Customers.name}, c.{Customers.address} "
                     "from %1 c left join {BusinessOffices} y on y.{BusinessOffices.code} = substr(c.{Customers.number}, 1, %2) "
                     "where %3 order by c.{Customers.number}",
                     Customers, BusinessOffices>;
}

QList<Candidate> collect(QSqlDatabase db, const QString& table, const QString& where, const QVariantList& binds,
                         bool closed)
{
    // Only the table, the width and the condition are placed in the statement's text; what the
    // operator typed travels in the binds.
    const QString sql = kListed().arg(table).arg(OrgCode::kOfficeWidth).arg(where);
    QList<Candidate> out;
    for (const Listed& r : Sql::read<Listed>(db, sql, binds)) {
        Candidate c;
        c.number = r[Customers::number].text();
        c.office = r[BusinessOffices::name].trimmed();
        if (c.office.isEmpty()) c.office = OrgCode::officeOf(c.number);
        c.name = r[Customers::name].trimmed();
        c.address = r[Customers::address].trimmed();
        c.closed = closed;
        out << c;
    }
    return out;
}

// A meter's row of one of the month's tables, for its customer.
using MonthRow = Sql::Row<Readings::meter, Readings::customerName, Readings::address>;
} // namespace

std::optional<QString> typedNumber(const QString& typed)
{
    // With the widths of seven and nine, " 0300012 " gives "0300012", while eight digits or
    // "03-0012" give nothing.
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
    QString where;
    // substr counts from 1, so a short number is compared from the third character on: "0300012"
    // finds both "010300012" and "020300012". A whole number is compared for equality and names
    // one customer at most per distinct number.
    if (n->size() == OrgCode::kCustomerWidth)
        where = Sql::text<"c.{Customers.number} = ?", Customers>;
    else
        where = Sql::text<"substr(c.{Customers.number}, %1) = ? and length(c.{Customers.number}) = %2", Customers>
                    .arg(OrgCode::kOfficeWidth + 1)
                    .arg(OrgCode::kCustomerWidth);
    QList<Candidate> out = collect(db, Customers::table(), where, {*n}, false);
    // A closed account is added only if its number is not yet in the list, so the present customer
    // wins when both tables hold the same number.
    for (const Candidate& c : collect(db, schema::ClosedCustomers::table(), where, {*n}, true)) {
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
    // The customer number is the meter number's first nine characters. The
    // month's tables (reading rows, bill lines, their yearly copies) name
    // these columns alike.
    const OrgCode::Condition c = n->size() == OrgCode::kCustomerWidth ? OrgCode::startsWith(Readings::meter.sql(), *n)
                                                                      : OrgCode::shortCustomerIs(Readings::meter.sql(), *n);
    // The binds must follow the order of the placeholders: those of the number's condition first,
    // then those of the caller's condition.
    QVariantList all = c.binds;
    QString also;
    if (!where.isEmpty()) {
        // The parentheses keep an "or" in the caller's condition from bypassing the test on the
        // meter number.
        also = QStringLiteral(" and (%1)").arg(where);
        all += binds;
    }
    const QString sql =
        Sql::text<"select {columns} from %1 where %2%3 order by {Readings.meter}", MonthRow, Readings>.arg(table, c.sql, also);
    QList<Candidate> out;
    for (const MonthRow& r : Sql::read<MonthRow>(db, sql, all)) {
        const QString number = OrgCode::customerOf(r[Readings::meter].text());
        // Rows come in meter order and a customer's meters share its number as their beginning, so
        // they stand together and comparing with the last candidate is enough to drop repeats.
        // Name and address are those of the first row. A meter number too short to hold a whole
        // customer number is skipped.
        if (number.size() != OrgCode::kCustomerWidth || (!out.isEmpty() && out.last().number == number)) continue;
        out << Candidate{number, QString(), r[Readings::customerName].trimmed(), r[Readings::address].trimmed(), false};
    }
    using OfficeName = Sql::Row<BusinessOffices::name>;
    // Office names are looked up after repeats are dropped, once per customer instead of once per
    // row.
    for (Candidate& c : out) {
        const auto o = Sql::readOne<OfficeName>(
            db, Sql::text<"select {columns} from {BusinessOffices} where {BusinessOffices.code} = ?", BusinessOffices, OfficeName>,
            {OrgCode::officeOf(c.number)});
        c.office = o ? (*o)[BusinessOffices::name].trimmed() : QString();
        if (c.office.isEmpty()) c.office = OrgCode::officeOf(c.number);
    }
    return out;
}

// Works outwards from the given number, one move at a time. If A became B and B became C, asking
// for C finds B first, then A through B, and returns B, A. The dates order only the numbers found
// in the same step.
QStringList earlierNumbers(QSqlDatabase db, const QString& number)
{
    QStringList out;
    QStringList next{number.trimmed()};
    // Each move gives a number never given before; the bound guards against
    // damaged rows only.
    while (!next.isEmpty() && out.size() < 64) {
        const QString n = next.takeFirst();
        using Old = Sql::Row<RetiredNumbers::number>;
        for (const Old& r : Sql::read<Old>(db,
                                           Sql::text<"select {columns} from {RetiredNumbers} where {RetiredNumbers.newNumber} = ? "
                                                     "order by {RetiredNumbers.retiredOn} desc, {RetiredNumbers.number}",
                                                     RetiredNumbers, Old>,
                                           {n})) {
            const QString old = r[RetiredNumbers::number].trimmed();
            // A number already listed is not followed again, so rows that point at each other
            // cannot repeat it.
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
    // Without this, a blank name would give the pattern "%%", which matches every name.
    if (n.isEmpty()) return {};
    return collect(db, Customers::table(), Sql::text<"c.{Customers.name} like ? escape '\\'", Customers>,
                   {containsPattern(n)}, false);
}

QStringList chooserHeaders()
{
    return {QStringLiteral("营业站"), QStringLiteral("用户编号"), QStringLiteral("用户名称"), QStringLiteral("联系地址")};
}

QStringList chooserRow(const Candidate& c)
{
    return {c.office, c.number, c.closed ? c.name + QStringLiteral("（已销户）") : c.name, c.address};
}

namespace {
QString escaped(const QString& text)
{
    QString out;
    for (QChar ch : text) {
        // The escape character is itself escaped, so a typed backslash stays literal: "5%" becomes
        // "5\%" and "a\b" becomes "a\\b".
        if (ch == u'%' || ch == u'_' || ch == u'\\') out += u'\\';
        out += ch;
    }
    return out;
}
} // namespace

// The statement must carry the escape clause, as in CandidatesByName, or the added backslashes
// would not be read as escapes.
QString containsPattern(const QString& text) { return u'%' + escaped(text) + u'%'; }

QString beginsPattern(const QString& text) { return escaped(text) + u'%'; }

} // namespace CustomerNumbers
