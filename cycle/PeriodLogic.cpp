#include "DbErrors.h"
#include "Period.h"
#include "PeriodLogic.h"
#include "OperationLog.h"
#include "Clock.h"
#include "Decimal.h"
#include "Dialect.h"
#include "History.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QHash>
#include <QSqlQuery>

namespace Cycle {

namespace {

const QString kSeedColumns = QStringLiteral(
    "电表编号, 用户名称, 用户地址, 台区电表编号, 倍率, 上期抄见, 是否子母表, 母表编号, 力率标准, 电价号, "
    "定比定量标志, 计量方式, 计费类型, 预交费余额, 电表类型, 峰平谷, 换表电量, 营业期, 自编号, 线路编号, 抄表序号");

// The whole meter record's columns, for the archive of retired meters.
QStringList meterColumns(QSqlDatabase db)
{
    QStringList out;
    for (const QString& c : Dialect::tableColumns(db, QStringLiteral("yh_jbxx_db"))) out << Sql::quoted(c);
    return out;
}


} // namespace

QString stageText(int stage)
{
    static const QStringList texts = {
        QStringLiteral("正在结转欠费"),         QStringLiteral("正在备份数据"),
        QStringLiteral("正在清理电费数据库"),   QStringLiteral("正在设置预交费初始值"),
        QStringLiteral("正在初始化电费数据表"), QStringLiteral("正在初始化电表信息表"),
        QStringLiteral("正在初始化核算单位参数"), QStringLiteral("正在初始化线路总表"),
        QStringLiteral("正在初始化台区总表")};
    return texts.value(stage - 1);
}

namespace {
void seed(QSqlDatabase db, const QString& period, const QString& filter, const QVariant& value)
{
    // The segments a meter gets: '' for an ordinary meter, 平 峰 谷 for a
    // time-of-use meter; the 峰 and 谷 rows start from their own registers.
    QString statement = QStringLiteral(
        "insert into yh_dbdf (%1) "
        "select m.电表编号, c.用户名称, c.联系地址, c.台区电表编号, coalesce(m.倍率, 0), "
        "case s.seg when '峰' then coalesce(m.峰表初值, 0) when '谷' then coalesce(m.谷表初值, 0) "
        "else coalesce(m.电表初值, 0) end, "
        "m.子母表标志, m.母表编号, coalesce(c.力率标准, 0), m.电价号, m.定比定量标志, c.计量方式, c.计费方式, "
        "coalesce(c.预交费余额, 0), m.电表类型, s.seg, "
        "case s.seg when '峰' then coalesce(m.峰用电量, 0) when '谷' then coalesce(m.谷用电量, 0) "
        "else coalesce(m.用电量, 0) end, "
        "?, c.自编号, b.线路编号, c.抄表序号 "
        "from yh_jbxx_db m "
        "join yh_jbxx_yh c on c.用户编号 = substr(m.电表编号, 1, %2) "
        "left join zd_tq_byq b on b.变压器编号 = substr(m.电表编号, 1, %3) "
        "join (select '' as seg, 0 as tou union all select '平', 1 union all select '峰', 1 "
        "union all select '谷', 1) s on s.tou = case when m.是否峰谷表 = 1 then 1 else 0 end "
        "where m.电表状态 = '启用' and m.拆表标志 in ('0', '1')")
                            .arg(kSeedColumns)
                            .arg(OrgCode::kCustomerWidth)
                            .arg(OrgCode::kDistrictWidth);
    QVariantList binds{period};
    if (!filter.isEmpty()) {
        statement += QStringLiteral(" and %1 = ?").arg(filter);
        binds << value;
    }
    Sql::exec(db, statement, binds);
}
} // namespace

void dbinit(QSqlDatabase db, const QString& period, const QString& customer)
{
    seed(db, period, customer.isEmpty() ? QString() : QStringLiteral("c.用户编号"), customer);
}

bool seedMeter(QSqlDatabase db, const QString& period, const QString& meter)
{
    if (Sql::exists(db, QStringLiteral("select 1 from yh_dbdf where 电表编号 = ?"), {meter})) return false;
    seed(db, period, QStringLiteral("m.电表编号"), meter);
    return Sql::exists(db, QStringLiteral("select 1 from yh_dbdf where 电表编号 = ?"), {meter});
}

QString refusalText(InitOutcome outcome)
{
    switch (outcome) {
    case InitOutcome::AlreadyDone: return QStringLiteral("本月已经初始化了！");
    case InitOutcome::SkipsMonth: return QStringLiteral("不能跨月初始化，请检查系统当前日期！");
    default: return {};
    }
}

InitResult InitialisePeriod(QSqlDatabase db, const InitProgress& progress)
{
    InitResult result;
    const QString today = Clock::today().toString(QStringLiteral("yyyyMM"));
    result.newPeriod = today;
    auto stage = [&](int n) {
        if (progress) progress(n, n * 10, stageText(n));
    };
    try {
        Transaction tx(db);
        // The period held exclusively: the writes of the month under way on
        // other workstations end first, every later one finds the month
        // changed, and a second run here waits and then finds it done.
        const QString closing = PeriodGuard::holdExclusive(db).trimmed();
        result.closedPeriod = closing;
        const Period from = Period::fromText(closing), to = Period::fromText(today);
        if (to != from.next()) {
            tx.commit(); // nothing written; ends the lock
            const bool done = to <= from;
            result.outcome = done ? InitOutcome::AlreadyDone : InitOutcome::SkipsMonth;
            return result;
        }

        stage(1);
        // What the closing month leaves on each of its meters, in one pass
        // over its rows: unpaid charges become arrears; the small change of
        // every meter billed this period is this period's change, 0
        // included (the bill already used the earlier one); a meter read
        // takes the date of its reading. A meter none of it applies to stays
        // as it is.
        Sql::exec(db, QStringLiteral(
                          "update yh_jbxx_db set "
                          "欠费 = case when s.未付 = 1 then coalesce(yh_jbxx_db.欠费, 0) + s.欠费 else yh_jbxx_db.欠费 end, "
                          "存零 = case when s.已算 = 1 then s.存零 else yh_jbxx_db.存零 end, "
                          "抄表日期 = case when s.已抄 = 1 then s.抄表日期 else yh_jbxx_db.抄表日期 end "
                          "from (select 电表编号, "
                          "sum(case when 记账标志 = 0 then 电费合计 end) as 欠费, "
                          "max(case when 记账标志 = 0 then 1 else 0 end) as 未付, "
                          "coalesce(sum(case when 抄算标志 in (2, 3, 4) then 存零 end), 0) as 存零, "
                          "max(case when 抄算标志 in (2, 3, 4) then 1 else 0 end) as 已算, "
                          "max(case when 本期抄见 > 0 then 抄表日期 end) as 抄表日期, "
                          "max(case when 本期抄见 > 0 then 1 else 0 end) as 已抄 "
                          "from yh_dbdf group by 电表编号) s "
                          "where yh_jbxx_db.电表编号 = s.电表编号 and (s.未付 = 1 or s.已算 = 1 or s.已抄 = 1)"));

        stage(2);
        for (History::Kind kind : {History::Kind::Readings, History::Kind::Bills}) {
            const QString table = History::tableForWriting(db, kind, closing);
            QStringList cols;
            for (const QString& c : History::columns(kind)) cols << Sql::quoted(c);
            Sql::exec(db, QStringLiteral("insert into %1 (%2) select %2 from %3")
                              .arg(table, cols.join(QStringLiteral(", ")), History::currentTable(kind)));
        }

        stage(3);
        Sql::exec(db, QStringLiteral("delete from yh_dbdf"));
        Sql::exec(db, QStringLiteral("delete from yh_dbfp"));

        stage(4);
        Sql::exec(db, QStringLiteral("update zd_gds set 预交费冲账 = 0"));
        Sql::exec(db, QStringLiteral("update zd_tq_byq set 累加标志 = 0"));
        Sql::exec(db, QStringLiteral("update zd_tq_byq set 结余变损 = 0 where 已分摊 = 1"));

        stage(5);
        dbinit(db, today);

        stage(6);
        Sql::exec(db, QStringLiteral("update yh_jbxx_db set 用电量 = 0, 峰用电量 = 0, 谷用电量 = 0 "
                                     "where coalesce(用电量, 1) <> 0 or coalesce(峰用电量, 1) <> 0 or coalesce(谷用电量, 1) <> 0"));
        const QString cols = meterColumns(db).join(QStringLiteral(", "));
        Sql::exec(db, QStringLiteral("insert into yh_xh_db (%1) select %1 from yh_jbxx_db where 拆表标志 = '2'").arg(cols));
        Sql::exec(db, QStringLiteral("delete from yh_jbxx_db where 拆表标志 = '2'"));
        Sql::exec(db, QStringLiteral("update yh_jbxx_db set 拆表标志 = '2' where 拆表标志 = '1'"));

        stage(7);
        Sql::exec(db, QStringLiteral("update zd_gds set 营业期 = ?"), {today});

        stage(8);
        Sql::exec(db, QStringLiteral("insert into xl_db_ds (线路电表编号, 线路电表名称, 有功上期抄见, 无功上期抄见, 倍率, "
                                     "电价号, 功率因数, 年月) select 线路电表编号, 线路电表名称, coalesce(有功初值, 0), "
                                     "coalesce(无功初值, 0), coalesce(倍率, 0), 电价号, coalesce(功率因数, 0), ? from zd_xl_db"),
                  {today});

        stage(9);
        Sql::exec(db, QStringLiteral("insert into tq_db_ds (台区电表编号, 台区电表名称, 有功上期抄见, 无功上期抄见, 倍率, "
                                     "电价号, 电价, 功率因数, 年月) select 台区电表编号, 台区电表名称, coalesce(有功初值, 0), "
                                     "coalesce(无功初值, 0), coalesce(倍率, 0), 电价号, coalesce(电价, 0), "
                                     "coalesce(功率因数, 0), ? from zd_tq_db"),
                  {today});
        OperationLog::record(db, QStringLiteral("月初始化：营业期 %1").arg(today));
        tx.commit();
    } catch (const DbError& e) {
        result.outcome = InitOutcome::Failed;
        result.error = e.message();
        result.detail = DbErrors::detail(e);
        DbErrors::logFailure(e, kInitFailed);
        return result;
    }
    result.outcome = InitOutcome::Done;
    return result;
}

CustomerMonth lockCustomerMonth(QSqlDatabase db, const QString& customer, bool withSubMeters)
{
    const QString number = customer.trimmed();
    const QString lock = Dialect::forUpdate(db);
    const OrgCode::Condition own = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), number);
    CustomerMonth month;
    // SQLite's immediate transaction holds every row already.
    if (Dialect::isPostgres(db))
        Sql::rows(db, QStringLiteral("select 用户编号 from yh_jbxx_yh where 用户编号 = ?%1").arg(lock), {number});
    // The meters, in number order; with the meters that name one of them as
    // their master.
    QString meters = own.sql;
    QVariantList meterBinds = own.binds;
    if (withSubMeters) {
        const OrgCode::Condition subs = OrgCode::startsWith(Sql::quoted(QStringLiteral("母表编号")), number);
        meters = QStringLiteral("(%1 or %2)").arg(own.sql, subs.sql);
        meterBinds << subs.binds;
    }
    Sql::RowRecords m;
    Sql::each(db,
              QStringLiteral("select 电表编号, 电表初值, 峰表初值, 谷表初值 from yh_jbxx_db where %1 order by 电表编号%2")
                  .arg(meters, lock),
              meterBinds, [&](const QSqlQuery& q) {
                  const Sql::RowRecords& r = m.at(q);
                  const QString meter = r.value(u"电表编号").toString();
                  if (!meter.startsWith(number)) return; // a sub-meter of another customer: only locked
                  month.starts.insert(meter, {{QStringLiteral("电表初值"), Sql::decimal(r, u"电表初值")},
                                              {QStringLiteral("峰表初值"), Sql::decimal(r, u"峰表初值")},
                                              {QStringLiteral("谷表初值"), Sql::decimal(r, u"谷表初值")}});
              });
    // Then the reading rows and the bill lines: what they say is read under
    // their locks, so that an invoice, a payment or a reading another
    // workstation is making of them is waited for and seen.
    Sql::RowRecords rows;
    Sql::each(db,
              QStringLiteral("select 电表编号, 峰平谷, 电表类型, 上期抄见, 本期抄见, 换表电量, 用电量, 抄算标志, 记账标志 "
                             "from yh_dbdf where %1 order by 电表编号, 峰平谷%2")
                  .arg(own.sql, lock),
              own.binds, [&](const QSqlQuery& q) {
                  const Sql::RowRecords& r = rows.at(q);
                  const int state = r.value(u"抄算标志").toInt();
                  month.charged = month.charged || state == 3 || state == 4 || r.value(u"记账标志").toInt() != 0;
                  month.rows << MonthRow{r.value(u"电表编号").toString(),
                                         r.value(u"峰平谷").toString(),
                                         r.value(u"电表类型").toString(),
                                         Sql::decimal(r, u"上期抄见"),
                                         Sql::decimal(r, u"本期抄见"),
                                         Sql::decimal(r, u"换表电量"),
                                         Sql::decimal(r, u"用电量"),
                                         state};
              });
    Sql::RowRecords lines;
    Sql::each(db,
              QStringLiteral("select 抄算标志, 记账标志 from yh_dbfp where %1 order by 电表编号, 峰平谷, 营业期%2").arg(own.sql, lock),
              own.binds, [&](const QSqlQuery& q) {
                  const Sql::RowRecords& r = lines.at(q);
                  const int state = r.value(u"抄算标志").toInt();
                  month.charged = month.charged || state == 3 || state == 4 || r.value(u"记账标志").toInt() != 0;
              });
    return month;
}

QString startColumnOf(const MonthRow& row)
{
    const QString type = row.type.trimmed();
    const bool reactive = type == QStringLiteral("02") || type == QStringLiteral("04");
    const QString segment = row.segment.trimmed();
    if (reactive || (segment != QStringLiteral("峰") && segment != QStringLiteral("谷"))) return QStringLiteral("电表初值");
    return segment + QStringLiteral("表初值");
}

QList<Decimal> restoreMonthStarts(QSqlDatabase db, const CustomerMonth& month)
{
    QList<Decimal> carries;
    QHash<QString, QHash<QString, Decimal>> starts = month.starts;
    for (const MonthRow& k : month.rows) {
        carries << k.carried;
        if (k.state < 1 || k.current.isZero()) continue; // nothing was read
        const QString column = startColumnOf(k);
        const auto meter = starts.find(k.meter);
        if (meter == starts.end()) continue;
        if (meter->value(column) != k.current) {
            // The meter read here is gone (replaced since): what it gave up
            // to the reading is still to be billed and goes with the row's
            // carry; what it gave after the reading is the meter record's
            // and goes to the next month.
            carries.last() = carries.last() + k.used;
            continue;
        }
        // The reading moved the meter's start on to it; it goes back.
        Sql::execExpect(db, 1, QStringLiteral("update yh_jbxx_db set %1 = ? where 电表编号 = ?").arg(Sql::quoted(column)),
                        {k.previous.toVariant(), k.meter});
        meter->insert(column, k.previous);
    }
    return carries;
}

void ReinitialiseCustomer(QSqlDatabase db, const QString& customer, const QString& period)
{
    const QString number = customer.trimmed();
    const OrgCode::Condition rows = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), number);
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // Whatever the window saw: invoiced, settled or paid rows refuse now.
    const CustomerMonth month = lockCustomerMonth(db, number);
    if (month.charged) throw SaveRefused(kReinitCharged);
    // The consumption each rebuilt row carries into the month, by meter and segment.
    const QList<Decimal> carries = restoreMonthStarts(db, month);
    Sql::exec(db, QStringLiteral("delete from yh_dbdf where %1").arg(rows.sql), rows.binds);
    Sql::exec(db, QStringLiteral("delete from yh_dbfp where %1").arg(rows.sql), rows.binds);
    dbinit(db, period, number);
    // Only the carry of the last period is this period's; what the meter
    // records hold now goes to the next one.
    Sql::exec(db, QStringLiteral("update yh_dbdf set 换表电量 = 0 where %1").arg(rows.sql), rows.binds);
    for (int i = 0; i < month.rows.size(); ++i)
        Sql::exec(db, QStringLiteral("update yh_dbdf set 换表电量 = ? where 电表编号 = ? and 峰平谷 = ?"),
                  {carries[i].toVariant(), month.rows[i].meter, month.rows[i].segment});
    OperationLog::record(db, QStringLiteral("单个初始化：用户 %1").arg(number));
    tx.commit();
}

} // namespace Cycle
