#include "PrepaymentLogic.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include "SystemParameters.h"
#include <QHash>
#include <QSqlQuery>
#include <QThread>

namespace {

// No counter takes a hundred million yuan at once; beyond it a typing slip.
const Decimal kLargestAmount(100000000);

QString date(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The rows (or lines) of one customer: its meter numbers begin with its number.
OrgCode::Condition customerRows(const QString& customer)
{
    return OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), customer);
}

const QString kUnpaidCharged = QStringLiteral("抄算标志 in (2, 3) and 记账标志 = 0");

}

namespace Prepayment {

std::optional<Decimal> parseAmount(const QString& text)
{
    const QString t = text.trimmed();
    // Only plain figures: no exponent, no sign but a leading minus.
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-') return std::nullopt;
    const auto d = Decimal::parse(t);
    if (!d) return std::nullopt;
    if (*d >= kLargestAmount || *d <= -kLargestAmount) return std::nullopt;
    return d->roundHalfUp(2);
}

Recorded RecordPrepayment(QSqlDatabase db, const Payment& p)
{
    Recorded r;
    Transaction t(db);
    PeriodGuard::hold(db, p.period);
    // The customer's row, then its reading rows, the receipt number last.
    const int changed = Sql::exec(
        db, QStringLiteral("update yh_jbxx_yh set 预交费余额 = coalesce(预交费余额, 0) + ? where 用户编号 = ?"),
        {p.amount.toVariant(), p.customer});
    if (changed != 1) throw SaveRefused(QStringLiteral("没有找到用户%1，本次收费没有记录。").arg(p.customer));
    const auto rows = customerRows(p.customer);
    QVariantList binds{p.amount.toVariant()};
    binds << rows.binds;
    Sql::exec(db, QStringLiteral("update yh_dbdf set 预交费余额 = coalesce(预交费余额, 0) + ? where %1").arg(rows.sql),
              binds);
    auto q = Sql::run(db, QStringLiteral("select 用户名称, 预交费余额 from yh_jbxx_yh where 用户编号 = ?"), {p.customer});
    if (!q.next()) throw DbError(QStringLiteral("customer %1 vanished while paying").arg(p.customer));
    r.customerName = q.value(QStringLiteral("用户名称")).toString();
    r.balance = Decimal::fromStored(q.value(QStringLiteral("预交费余额")));
    Sql::close(q);
    r.receiptNumber = Documents::NextDocumentNumber(db, Documents::Counter::Prepayment);
    Sql::exec(db,
              QStringLiteral("insert into yh_yjfrj (用户编号, 用户名称, 本次交费, 预交费余额, 交款方式, 交费日期, 收费员, "
                             "收据编号) values (?, ?, ?, ?, ?, ?, ?, ?)"),
              {p.customer, r.customerName, p.amount.toVariant(), r.balance.toVariant(), p.means, date(p.day),
               p.operatorName, r.receiptNumber});
    t.commit();
    return r;
}

QString receiptNumberText(qint64 number)
{
    return QStringLiteral("№") + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

namespace {


struct Due {
    QString number, meter, name;
};

QString marks(qsizetype n)
{
    QStringList m;
    m.reserve(n);
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(u',');
}

// The customers of a batch: their meter numbers fall in the batch's range
// (the index's way in) and begin with one of its numbers.
struct Among {
    QString sql;
    QVariantList binds;
};
Among among(const QString& quotedColumn, const QStringList& customers)
{
    QVariantList binds{customers.first(), OrgCode::prefixEnd(customers.last())};
    for (const QString& c : customers) binds << c;
    return {QStringLiteral("(%1 >= ? and %1 < ? and substr(%1, 1, %2) in (%3))")
                .arg(quotedColumn)
                .arg(OrgCode::kCustomerWidth)
                .arg(marks(customers.size())),
            binds};
}

// Settles a batch of customers (in order) inside the batch's transaction,
// a few statements for the whole batch: their balances and unpaid rows are
// read again under lock (a payment or an invoice of another workstation may
// have come between), and only a balance above the whole bill pays it. The
// customers' rows first, then their reading rows, then their lines: the
// order every writer of a customer keeps. Gives how many were settled.
int settleBatch(QSqlDatabase db, const QStringList& customers, const QString& operatorName, const QString& today)
{
    if (customers.isEmpty()) return 0;
    const QString lock = Dialect::forUpdate(db);
    QVariantList held;
    for (const QString& c : customers) held << c;
    Sql::rows(db, QStringLiteral("select 预交费余额 from yh_jbxx_yh where 用户编号 in (%1)%2").arg(marks(customers.size()), lock),
              held);
    struct Owed {
        Decimal bill, balance;
        int unpaid = 0;
    };
    QHash<QString, Owed> owed;
    const Among batchRows = among(Sql::quoted(QStringLiteral("电表编号")), customers);
    for (const QSqlRecord& r :
         Sql::records(db,
                   QStringLiteral("select 电表编号, 电费合计, 预交费余额 from yh_dbdf where %1 and %2%3")
                       .arg(batchRows.sql, kUnpaidCharged, lock),
                   batchRows.binds)) {
        Owed& o = owed[OrgCode::customerOf(r.value(QStringLiteral("电表编号")).toString())];
        const Decimal copy = Decimal::fromStored(r.value(QStringLiteral("预交费余额")));
        o.bill += Decimal::fromStored(r.value(QStringLiteral("电费合计")));
        if (o.unpaid == 0 || copy > o.balance) o.balance = copy;
        ++o.unpaid;
    }
    // Only a balance above the whole bill pays it; nothing is paid in part.
    QStringList paying;
    int unpaid = 0;
    for (const QString& c : customers) {
        const auto it = owed.constFind(c);
        if (it == owed.cend() || it->unpaid == 0 || !(it->balance > it->bill)) continue;
        paying << c;
        unpaid += it->unpaid;
    }
    if (paying.isEmpty()) return 0;

    // The paying customers' meters, for the lines and the rows alike.
    const Among rows = among(Sql::quoted(QStringLiteral("电表编号")), paying);
    // The lines are found through their unpaid rows.
    Sql::exec(db,
              QStringLiteral("update yh_dbfp set 收费员 = ?, 收费日期 = ?, 抄算标志 = 4, 记账标志 = 1 where %1 and "
                             "记账标志 = 0 and exists (select 1 from yh_dbdf d where d.电表编号 = yh_dbfp.电表编号 "
                             "and d.峰平谷 = yh_dbfp.峰平谷 and d.抄算标志 in (2, 3) and d.记账标志 = 0)")
                  .arg(rows.sql),
              QVariantList{operatorName, today} + rows.binds);
    Sql::execExpect(db, unpaid,
                    QStringLiteral("update yh_dbdf set 收费员 = ?, 收费日期 = ?, 付款方式 = ?, 抄算标志 = 4, 记账标志 = 1 "
                                   "where %1 and %2")
                        .arg(rows.sql, kUnpaidCharged),
                    QVariantList{operatorName, today, QStringLiteral("现金")} + rows.binds);
    // Each customer's bill off its balance and every copy of it: one
    // statement per table, the amounts by customer.
    QString byCustomer = QStringLiteral("case substr(%1, 1, %2)").arg(Sql::quoted(QStringLiteral("电表编号"))).arg(OrgCode::kCustomerWidth);
    QString byNumber = QStringLiteral("case 用户编号");
    QVariantList amounts;
    for (const QString& c : paying) {
        byCustomer += QStringLiteral(" when ? then cast(? as bigint)");
        byNumber += QStringLiteral(" when ? then cast(? as bigint)");
        amounts << c << owed.value(c).bill.toVariant();
    }
    byCustomer += QStringLiteral(" else 0 end");
    byNumber += QStringLiteral(" else 0 end");
    Sql::exec(db,
              QStringLiteral("update yh_dbdf set 预交费余额 = 预交费余额 - (%1) where %2 and 预交费余额 <> 0")
                  .arg(byCustomer, rows.sql),
              amounts + rows.binds);
    QVariantList numbers;
    for (const QString& c : paying) numbers << c;
    Sql::execExpect(db, int(paying.size()),
                    QStringLiteral("update yh_jbxx_yh set 预交费余额 = 预交费余额 - (%1) where 用户编号 in (%2)")
                        .arg(byNumber, marks(paying.size())),
                    amounts + numbers);
    return int(paying.size());
}

// Inside a batch: the office row held against a second run's batch, and
// whether a run has finished the period meanwhile.
bool finishedMeanwhile(QSqlDatabase db)
{
    const QString lock = Dialect::forUpdate(db);
    auto q = Sql::run(db, QStringLiteral("select 预交费冲账 from zd_gds%1").arg(lock));
    return q.next() && q.value(QStringLiteral("预交费冲账")).toLongLong() != 0;
}

}

SettlementInterrupted::SettlementInterrupted(const DbError& cause, int settled, int customers)
    : DbError(cause.message(), cause.statement()), m_settled(settled), m_customers(customers), m_periodChanged(
          dynamic_cast<const PeriodChanged*>(&cause) != nullptr)
{
}

Settlement OffsetPrepayments(QSqlDatabase db, const QString& period, const QString& operatorName, const QDate& day,
                             const SettlementProgress& progress, int batchSize)
{
    if (!Sql::exists(db, QStringLiteral("select 1 from zd_gds")))
        throw SaveRefused(QStringLiteral("没有供电所信息，不能进行预交费冲帐。"));
    if (settlementDone(db)) return Settlement::AlreadyDone;

    // Rows the calculation run still has to charge: their bills are not known
    // yet. A reactive meter's rows (电价号 "0") are never billed; they only feed
    // the power factor, so they never hold the settlement up.
    if (Sql::exists(db, QStringLiteral("select 1 from yh_dbdf where 审核标志 = 1 and 记账标志 = 0 and 抄算标志 in (0, 1) "
                                       "and 合计电量 > 0 and coalesce(电价号, '') <> '0'")))
        return Settlement::NotCalculated;

    // Fresh figures of the tables, before the run's transactions.
    Dialect::refreshStatistics(db, {QStringLiteral("yh_dbdf"), QStringLiteral("yh_dbfp")});
    // The customers whose balance may cover their bills; each batch reads
    // them again under lock before it pays anything.
    QList<Due> due;
    {
        auto q = Sql::run(db, QStringLiteral("select substr(电表编号, 1, %1) as 用户编号, sum(电费合计) as 电费, "
                                             "max(预交费余额) as 余额, min(电表编号) as 首表, max(用户名称) as 用户名称 "
                                             "from yh_dbdf where %2 group by substr(电表编号, 1, %1) order by 1")
                                  .arg(OrgCode::kCustomerWidth)
                                  .arg(kUnpaidCharged));
        while (q.next())
            if (Decimal::fromStored(q.value(QStringLiteral("余额"))) > Decimal::fromStored(q.value(QStringLiteral("电费"))))
                due << Due{q.value(QStringLiteral("用户编号")).toString(), q.value(QStringLiteral("首表")).toString(),
                           q.value(QStringLiteral("用户名称")).toString()};
    }

    const QString today = date(day);
    const int size = std::max(1, batchSize);
    int settled = 0; // customers of the batches committed
    for (int from = 0; from < due.size(); from += size) {
        // A moment between two batches lets a waiting counter in.
        if (from > 0) Dialect::letWaitingWritersIn(db);
        const int to = std::min(int(due.size()), from + size);
        int inBatch = 0;
        try {
            Transaction t(db);
            PeriodGuard::hold(db, period);
            if (finishedMeanwhile(db)) return settled > 0 ? Settlement::Done : Settlement::AlreadyDone;
            QStringList customers;
            for (int i = from; i < to; ++i) customers << due[i].number;
            inBatch = settleBatch(db, customers, operatorName, today);
            if (progress)
                for (int i = from; i < to; ++i)
                    progress(due[i].meter, due[i].name, int((qint64(i) + 1) * 100 / due.size()));
            t.commit();
        } catch (const DbError& e) {
            throw SettlementInterrupted(e, settled, int(due.size()));
        }
        settled += inBatch;
    }
    try {
        Transaction t(db);
        PeriodGuard::hold(db, period);
        const int taken =
            Sql::exec(db, QStringLiteral("update zd_gds set 预交费冲账 = 1 where coalesce(预交费冲账, 0) = 0"));
        if (taken > 1) throw DbError(QStringLiteral("zd_gds must hold exactly one office row (found %1)").arg(taken));
        t.commit();
        // Another run finished the period meanwhile; it settled what was left.
        if (taken == 0 && settled == 0) return Settlement::AlreadyDone;
    } catch (const DbError& e) {
        throw SettlementInterrupted(e, settled, int(due.size()));
    }
    return Settlement::Done;
}

bool settlementDone(QSqlDatabase db)
{
    auto q = Sql::run(db, QStringLiteral("select 预交费冲账 from zd_gds order by 供电所编号"));
    return q.next() && q.value(QStringLiteral("预交费冲账")).toLongLong() != 0;
}

std::optional<Decimal> balanceAlarmValue(QSqlDatabase db)
{
    return SystemParameters::valueIfSet(db, SystemParameters::kBalanceAlarm);
}

QList<LowBalance> lowBalances(QSqlDatabase db, Decimal alarm)
{
    QList<LowBalance> out;
    auto q = Sql::run(db,
                      QStringLiteral("select substr(电表编号, 1, %1) as 用户编号, 用户名称, sum(电费合计) as 电费, 预交费余额 from yh_dbdf "
                                     "where 预交费余额 <= ? and 预交费余额 > 0 "
                                     "group by substr(电表编号, 1, %1), 用户名称, 预交费余额 order by 1")
                          .arg(OrgCode::kCustomerWidth),
                      {alarm.toVariant()});
    while (q.next())
        out << LowBalance{q.value(QStringLiteral("用户编号")).toString(), q.value(QStringLiteral("用户名称")).toString(),
                          Decimal::fromStored(q.value(QStringLiteral("电费"))),
                          Decimal::fromStored(q.value(QStringLiteral("预交费余额")))};
    return out;
}

}
