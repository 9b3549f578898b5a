#include "PastBills.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace PastBills {

namespace {

constexpr int kCalculated = 2, kInvoiced = 3, kSettled = 4;

QString columnList()
{
    QStringList quoted;
    for (const QString& c : History::columns(History::Kind::Bills)) quoted << Sql::quoted(c);
    return quoted.join(QStringLiteral(", "));
}

// "用户名称 like ?" for a name that begins with the typed text, the typed
// text's own wildcards taken literally.
QString likePattern(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_') out += u'!';
        out += c;
    }
    return out + u'%';
}

int leadingYear(const QString& text)
{
    static const QRegularExpression year(QStringLiteral("^(\\d{4})"));
    const auto m = year.match(text.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString keyCondition() { return QStringLiteral("电表编号 = ? and 峰平谷 = ? and 营业期 = ?"); }

} // namespace

QString severalFoundMessage(int lines, const QString& name)
{
    return QStringLiteral("数据库中存在%1个%2请通过翻页按钮确定您要打印的用户!").arg(lines).arg(name);
}

std::optional<PeriodTables> tablesOf(QSqlDatabase db, const QString& period, const QString& businessPeriod)
{
    if (!businessPeriod.isEmpty() && period == businessPeriod)
        return PeriodTables{History::currentTable(History::Kind::Readings), History::currentTable(History::Kind::Bills),
                            true};
    const QString readings = History::tableForReading(db, History::Kind::Readings, period);
    const QString bills = History::tableForReading(db, History::Kind::Bills, period);
    if (readings.isEmpty() || bills.isEmpty()) return std::nullopt;
    return PeriodTables{readings, bills, false};
}

QStringList periodYears(QSqlDatabase db, const QString& businessPeriod)
{
    const int last = leadingYear(businessPeriod);
    QSqlQuery q = Sql::run(db, QStringLiteral("select 启用日期 from zd_gds order by 供电所编号"));
    int first = q.next() ? leadingYear(q.value(0).toString()) : 0;
    if (first <= 0 || first > last) first = last;
    QStringList years;
    for (int y = first; y > 0 && y <= last; ++y) years << QString::number(y);
    return years;
}

Query findQuery(const PeriodTables& t, const QString& period, const Search& s, Lines which)
{
    const QString number = s.number.trimmed(), name = s.name.trimmed();
    if (number.isEmpty() && name.isEmpty()) return noLines(t);
    QString sql = QStringLiteral("select %1 from %2 where 营业期 = ? and ").arg(columnList(), t.bills);
    QVariantList binds{period};
    if (number.size() == OrgCode::kCustomerWidth) {
        // One customer: the meters under the whole number.
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), number);
        sql += c.sql;
        binds += c.binds;
    } else if (!number.isEmpty()) {
        // The short number: the customer number's last seven characters.
        sql += QStringLiteral("substr(电表编号, %1, %2) = ?")
                   .arg(OrgCode::kOfficeWidth + 1)
                   .arg(OrgCode::kCustomerWidth - OrgCode::kOfficeWidth);
        binds << number;
    } else {
        sql += QStringLiteral("用户名称 like ? escape '!'");
        binds << likePattern(name);
    }
    if (which == Lines::Collectable) {
        sql += QStringLiteral(" and 抄算标志 in (?, ?)");
        binds << kCalculated << kSettled;
    }
    // A time-of-use meter's lines in the order 平 峰 谷, whatever the collation.
    sql += QStringLiteral(" order by 电表编号, case 峰平谷 when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end");
    return {sql, binds};
}

Query noLines(const PeriodTables& t)
{
    const QString table = t.bills.isEmpty() ? History::currentTable(History::Kind::Bills) : t.bills;
    return {QStringLiteral("select %1 from %2 where 1 = 0").arg(columnList(), table), {}};
}

QList<QSqlRecord> findLines(QSqlDatabase db, const PeriodTables& t, const QString& period, const Search& s,
                            Lines which)
{
    const Query f = findQuery(t, period, s, which);
    QSqlQuery q = Sql::run(db, f.sql, f.binds);
    QList<QSqlRecord> out;
    while (q.next()) out << q.record();
    return out;
}

QSqlRecord lineOf(QSqlDatabase db, const PeriodTables& t, const QString& period, const QString& meter,
                  const QString& segment)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select %1 from %2 where %3").arg(columnList(), t.bills, keyCondition()),
                           {meter, segment, period});
    return q.next() ? q.record() : QSqlRecord();
}

QList<Collected> collect(QSqlDatabase db, const PeriodTables& t, const QString& period, const QList<ToCollect>& lines,
                         const Payment& p)
{
    if (t.current) throw SaveRefused(kCurrentPeriodRefused);
    QList<Collected> out;
    Transaction tx(db);
    PeriodGuard::hold(db, p.businessPeriod);
    const QString lock = Dialect::isPostgres(db) ? QStringLiteral(" for update") : QString();
    // Each line and its reading row are read again under lock and paid; the
    // numbers are taken last, just before the commit, so that the counter is
    // held only while this transaction writes rows it holds already.
    for (const ToCollect& c : lines) {
        const QVariantList key{c.line.meter, c.line.segment, period};
        QSqlQuery held = Sql::run(db, QStringLiteral("select 抄算标志 from %1 where %2%3").arg(t.readings, keyCondition(), lock), key);
        Sql::close(held);
        QSqlQuery q = Sql::run(db,
                               QStringLiteral("select 抄算标志, 记账标志, 合计金额 from %1 where %2%3")
                                   .arg(t.bills, keyCondition(), lock),
                               key);
        if (!q.next()) throw SaveRefused(QStringLiteral("电表%1的电费已不存在，未收费。").arg(c.line.meter));
        const int state = q.value(0).toInt();
        const int booked = q.value(1).toInt();
        const Decimal amount = Sql::decimal(q, 2);
        Sql::close(q);
        if (state == kSettled) {
            // Paid from the prepaid balance already: the invoice only.
            Sql::exec(db,
                      QStringLiteral("update %1 set 开票员 = ?, 开票日期 = ? where %2")
                          .arg(t.readings, keyCondition()),
                      QVariantList{p.operatorName, dayText(p.day)} + key);
            out << Collected{c.line, 0, false};
            continue;
        }
        if (state != kCalculated || booked != 0)
            throw SaveRefused(QStringLiteral("电表%1的电费已经收取，本次未收费。").arg(c.line.meter));
        Sql::execExpect(db, 1,
                        QStringLiteral("update %1 set 记账标志 = 1, 收费员 = ?, 收费日期 = ?, 付款方式 = ?, 滞纳金 = ? "
                                       "where %2 and 抄算标志 = ? and 记账标志 = 0")
                            .arg(t.bills, keyCondition()),
                        QVariantList{p.operatorName, dayText(p.day), p.kind, c.lateFee.toVariant()} + key
                            + QVariantList{kCalculated});
        Sql::exec(db,
                  QStringLiteral("update %1 set 记账标志 = 1, 收费员 = ?, 收费日期 = ?, 付款方式 = ?, "
                                 "开票员 = ?, 开票日期 = ? where %2")
                      .arg(t.readings, keyCondition()),
                  QVariantList{p.operatorName, dayText(p.day), p.kind, p.operatorName, dayText(p.day)} + key);
        Sql::exec(db, QStringLiteral("update yh_jbxx_db set 欠费 = 欠费 - ? where 电表编号 = ? and 欠费 <> 0"),
                  {amount.toVariant(), c.line.meter});
        Sql::exec(db, QStringLiteral("update yh_dbdf set 累计欠费 = 累计欠费 - ? where 电表编号 = ?"),
                  {amount.toVariant(), c.line.meter});
        out << Collected{c.line, 0, true};
    }
    for (Collected& c : out) {
        c.invoice = Documents::NextDocumentNumber(db, Documents::Counter::Invoice);
        const QVariantList key{c.line.meter, c.line.segment, period};
        Sql::execExpect(db, 1,
                        QStringLiteral("update %1 set 抄算标志 = ?, 发票编号 = ? where %2 and 抄算标志 = ?")
                            .arg(t.bills, keyCondition()),
                        QVariantList{kInvoiced, QString::number(c.invoice)} + key
                            + QVariantList{c.paid ? kCalculated : kSettled});
        Sql::exec(db, QStringLiteral("update %1 set 抄算标志 = ? where %2").arg(t.readings, keyCondition()),
                  QVariantList{kInvoiced} + key);
    }
    tx.commit();
    return out;
}

Decimal storedLateFee(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 滞纳金 from %1 where %2").arg(t.bills, keyCondition()),
                           {k.meter, k.segment, period});
    return q.next() ? Sql::decimal(q, 0) : Decimal();
}

void storeLateFee(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k, Decimal fee)
{
    Sql::exec(db, QStringLiteral("update %1 set 滞纳金 = ? where %2").arg(t.bills, keyCondition()),
              {fee.toVariant(), k.meter, k.segment, period});
}

QString stamp(int state, int booked)
{
    switch (state) {
    case kSettled: return QStringLiteral("已冲账");
    case kInvoiced: return booked != 0 ? QStringLiteral("已开票") : QStringLiteral("票已开电费未收");
    case kCalculated: return QStringLiteral("未开票");
    default: return {};
    }
}

int voidInvoice(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k)
{
    Transaction tx(db);
    const QString cols = columnList();
    // The copies show the meter's invoiced lines as they stood before the void.
    const int copied = Sql::exec(db,
                                 QStringLiteral("insert into yh_zffp (%1) select %1 from %2 where 电表编号 = ? "
                                                "and 营业期 = ? and 发票编号 <> ''")
                                     .arg(cols, t.bills),
                                 {k.meter, period});
    const int flagged = Sql::exec(db,
                                  QStringLiteral("update %1 set 作废标志 = 1 where %2 and 抄算标志 = ? and 作废标志 = 0")
                                      .arg(t.bills, keyCondition()),
                                  {k.meter, k.segment, period, kInvoiced});
    if (flagged != 1) throw SaveRefused(kNotVoidable);
    tx.commit();
    return copied;
}

bool invoiceNumberUsed(QSqlDatabase db, const QString& number)
{
    QStringList tables{History::currentTable(History::Kind::Bills), QStringLiteral("yh_zffp")};
    QSqlQuery q = Sql::run(db, QStringLiteral("select 营业期 from zd_gds order by 供电所编号"));
    const QString business = q.next() ? q.value(0).toString() : QString();
    Sql::close(q);
    for (const QString& y : periodYears(db, business)) {
        const QString yearly = History::tableForReading(db, History::Kind::Bills, y + QStringLiteral("01"));
        if (!yearly.isEmpty()) tables << yearly;
    }
    for (const QString& table : tables)
        if (Sql::exists(db, QStringLiteral("select 1 from %1 where 发票编号 = ?").arg(table), {number})) return true;
    return false;
}

void reprintInvoice(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& shown,
                    const QString& number, const QString& operatorName, const QDate& day)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(number).hasMatch()) throw SaveRefused(kNumberNotDigits);
    Transaction tx(db);
    // One reprint or invoicing at a time: the check below and the write
    // that follows it are one step.
    Dialect::lockForNumbering(db, QStringLiteral("pjbh"));
    if (invoiceNumberUsed(db, number)) throw SaveRefused(kNumberUsed);
    if (!Sql::exists(db,
                     QStringLiteral("select 1 from %1 where %2 and 抄算标志 = ? and 作废标志 = 1").arg(t.bills, keyCondition()),
                     {shown.meter, shown.segment, period, kInvoiced}))
        throw SaveRefused(kNotVoided);
    const auto customer = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), OrgCode::customerOf(shown.meter));
    Sql::exec(db,
              QStringLiteral("update %1 set 发票编号 = ?, 作废标志 = 0 where %2 and 营业期 = ? and 抄算标志 = ?")
                  .arg(t.bills, customer.sql),
              QVariantList{number} + customer.binds + QVariantList{period, kInvoiced});
    Sql::exec(db,
              QStringLiteral("update %1 set 开票员 = ?, 开票日期 = ? where %2 and 营业期 = ? and 抄算标志 = ?")
                  .arg(t.readings, customer.sql),
              QVariantList{operatorName, dayText(day)} + customer.binds + QVariantList{period, kInvoiced});
    tx.commit();
}

}
