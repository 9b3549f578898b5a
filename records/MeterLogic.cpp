#include "MeterLogic.h"
#include "PeriodLogic.h"
#include "CustomerLogic.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "RecordNumbers.h"
#include "Schema.h"
#include <QSqlQuery>

QString NextMeterNumber(QSqlDatabase db, const QString& customerNumber)
{
    return Records::nextCode(db, {Meter::kTable, Meter::kArchive}, Meter::kNumber, customerNumber,
                             OrgCode::kMeterDigits);
}

QString ClaimMeterNumber(QSqlDatabase db, const QString& proposed)
{
    Dialect::lockForNumbering(db, Meter::kTable);
    for (const QString& table : {Meter::kTable, Meter::kArchive})
        if (Sql::exists(db, QStringLiteral("select 1 from %1 where 电表编号=?").arg(table), {proposed}))
            return NextMeterNumber(db, OrgCode::customerOf(proposed));
    return proposed;
}

namespace {
QString itemKeyColumn(const QString& itemTable)
{
    return itemTable == Meter::kRatioItems ? QStringLiteral("定比编号") : QStringLiteral("定量编号");
}
} // namespace

QString NextItemKey(QSqlDatabase db, const QString& itemTable, const QString& meterNumber,
                    const QStringList& pendingKeys)
{
    qlonglong highest = Records::highestSequence(db, {itemTable}, itemKeyColumn(itemTable), meterNumber, 0);
    for (const QString& k : pendingKeys) {
        if (!k.startsWith(meterNumber)) continue;
        bool ok = false;
        const qlonglong n = k.mid(meterNumber.size()).toLongLong(&ok);
        if (ok) highest = qMax(highest, n);
    }
    return meterNumber + QString::number(highest + 1);
}

bool ItemKeyTaken(QSqlDatabase db, const QString& itemTable, const QString& key)
{
    return Sql::exists(db, QStringLiteral("select 1 from %1 where %2=?").arg(itemTable, Sql::quoted(itemKeyColumn(itemTable))),
                       {key});
}

QString MeterCaption(const QString& meterNumber) { return QStringLiteral("电表") + meterNumber.right(1); }

QString AddedMeterCaption(const QString& meterNumber)
{
    return QStringLiteral("电表") + QString::number(OrgCode::ownDigits(meterNumber, OrgCode::kCustomerWidth).toInt());
}

QString MeterPicture(const QString& removalFlag, const QString& state, bool archive)
{
    const bool inService = removalFlag.trimmed() == Meter::kInService;
    if (!archive) return inService ? QStringLiteral("db") : QStringLiteral("ty");
    if (!inService) return QStringLiteral("cc");
    return state.trimmed() == Meter::kStates.first() ? QStringLiteral("db") : QStringLiteral("ty");
}

QList<MeterEntry> MetersOfCustomer(QSqlDatabase db, const QString& customerNumber)
{
    QList<MeterEntry> out;
    const auto c = OrgCode::startsWith(Sql::quoted(Meter::kNumber), customerNumber);
    QSqlQuery q = Sql::run(
        db, QStringLiteral("select 电表编号, 拆表标志, 电表状态 from yh_jbxx_db where %1 order by 电表编号").arg(c.sql), c.binds);
    while (q.next()) out << MeterEntry{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return out;
}

QList<QPair<QString, QVariant>> NewMeterValues(QSqlDatabase db, const QString& meterNumber)
{
    auto first = [&db](const QString& table) -> QVariant {
        QSqlQuery q = Sql::run(db, QStringLiteral("select 编号 from %1 order by 编号").arg(table));
        return q.next() ? q.value(0) : QVariant();
    };
    return {{Meter::kNumber, meterNumber},
            {QStringLiteral("电表类型"), first(QStringLiteral("zd_dblx"))},
            {QStringLiteral("型号"), first(QStringLiteral("zd_dbxh"))},
            {QStringLiteral("电表状态"), Meter::kStates.first()},
            {QStringLiteral("CT变比"), Meter::kCtRatios.first()},
            {QStringLiteral("子母表标志"), Meter::kParentFlags.first()},
            {QStringLiteral("抄算周期"), Meter::kCycles.first()},
            {QStringLiteral("倍率"), 1},
            {QStringLiteral("位数"), 6},
            {QStringLiteral("用电性质"), 0},
            {QStringLiteral("拆表标志"), Meter::kInService},
            {QStringLiteral("电价号"), Meter::kDefaultTariff},
            {QStringLiteral("是否峰谷表"), 0},
            {QStringLiteral("是否高扬程"), 0},
            {QStringLiteral("峰表初值"), 0},
            {QStringLiteral("谷表初值"), 0},
            {QStringLiteral("扬程高度"), 0},
            {QStringLiteral("欠费"), 0},
            {QStringLiteral("存零"), 0}};
}

bool IsReactiveMeterType(const QString& typeCode)
{
    const QString t = typeCode.trimmed();
    return t == QLatin1String("02") || t == QLatin1String("04");
}

QString EffectiveMode(const QString& flag)
{
    const QString f = flag.trimmed();
    for (const QString& m : {Meter::kOrdinary, Meter::kFixedRatio, Meter::kFixedQuantity, Meter::kPreferential})
        if (f == m) return m;
    return Meter::kOrdinary;
}

ItemQuery ItemsOf(const QString& mode, const QString& meterNumber)
{
    const QString m = EffectiveMode(mode);
    if (m == Meter::kFixedRatio) {
        const auto c = OrgCode::startsWith(QStringLiteral("定比编号"), meterNumber);
        return {Meter::kRatioItems,
                QStringLiteral("select 定比编号, 电价, 电价号, 定比值 from yh_jbxx_dbi where %1 order by 定比编号").arg(c.sql),
                c.binds, true};
    }
    if (m == Meter::kFixedQuantity) {
        const auto c = OrgCode::startsWith(QStringLiteral("定量编号"), meterNumber);
        return {Meter::kQuantityItems,
                QStringLiteral("select 定量编号, 电价, 电价号, 电量, 记录号 from yh_jbxx_dl where %1 order by 定量编号, 记录号")
                    .arg(c.sql),
                c.binds, true};
    }
    if (m == Meter::kPreferential) {
        // The allowance tiers are shared by every preferential meter.
        return {Meter::kQuantityItems,
                QStringLiteral("select 定量编号, 电价, 电价号, 电量, 记录号 from yh_jbxx_dl where 定量编号 like ? "
                               "order by 定量编号, 电量, 记录号"),
                {QStringLiteral("%") + Meter::kPreferentialKey + QStringLiteral("%")}, true};
    }
    return {Meter::kRatioItems, QStringLiteral("select 定比编号, 电价, 电价号, 定比值 from yh_jbxx_dbi where 1=2"), {}, false};
}

QString TariffPriceColumn(const QString& voltage, const QString& levy)
{
    const QString v = voltage.trimmed();
    if (v.isEmpty()) return {};
    const QString column = levy.trimmed() == Customer::kNotLevied ? v : QStringLiteral("开征") + v;
    // Only a price column of the tariff table is ever named in a statement.
    const Schema::Table* t = Schema::find(QStringLiteral("zd_dj"));
    const Schema::Column* c = t ? t->column(column) : nullptr;
    return c && c->type == Schema::Type::Decimal ? column : QString();
}

QList<TariffChoice> LoadTariffChoices(QSqlDatabase db, const QString& customerNumber)
{
    QList<TariffChoice> out;
    QSqlQuery c = Sql::run(db, QStringLiteral("select 供电电压, 开征方式 from yh_jbxx_yh where 用户编号=?"), {customerNumber});
    if (!c.next()) return out;
    const QString voltage = c.value(0).toString();
    const QString column = TariffPriceColumn(voltage, c.value(1).toString());
    Sql::close(c);
    if (column.isEmpty()) return out;
    const QString plain = TariffPriceColumn(voltage, Customer::kNotLevied);
    QSqlQuery q = Sql::run(db, QStringLiteral("select 电价号, 电价类别, %1, %2 from zd_dj order by 电价号")
                                   .arg(Sql::quoted(column), Sql::quoted(plain)));
    while (q.next()) {
        const int at = q.value(2).isNull() ? 3 : 2;
        if (q.value(at).isNull()) continue;
        const Decimal price = Sql::decimal(q, at);
        const QString code = q.value(0).toString().trimmed();
        const QString name = q.value(1).toString().trimmed();
        out << TariffChoice{code, price, price.toString(),
                            name.isEmpty() ? QStringLiteral("%1  %2").arg(code, price.toString())
                                           : QStringLiteral("%1 %2  %3").arg(code, name, price.toString())};
    }
    return out;
}

void LockMeter(QSqlDatabase db, const QString& meter)
{
    if (Dialect::isPostgres(db))
        Sql::rows(db, QStringLiteral("select 电表编号 from yh_jbxx_db where 电表编号 = ? for update"), {meter});
}

void FollowMeterInReadingRows(QSqlDatabase db, const QString& meter, const QString& period)
{
    if (Cycle::seedMeter(db, Period::fromText(period), MeterNumber::fromStored(meter))) return;
    Sql::exec(db,
              QStringLiteral("update yh_dbdf set 电价号 = (select m.电价号 from yh_jbxx_db m where m.电表编号 = yh_dbdf.电表编号), "
                             "定比定量标志 = (select m.定比定量标志 from yh_jbxx_db m where m.电表编号 = yh_dbdf.电表编号), "
                             "电表类型 = (select m.电表类型 from yh_jbxx_db m where m.电表编号 = yh_dbdf.电表编号) "
                             "where 电表编号 = ? and 抄算标志 in (0, 1)"),
              {meter});
}

Decimal leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    const int digitsStart = i;
    while (i < t.size() && t[i].isDigit()) ++i;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit()) ++i;
    }
    const QString number = t.left(i);
    if (i == digitsStart || number.endsWith(u'-') || number.endsWith(u'+') || number == QLatin1String(".")) return {};
    return Decimal::parse(number).value_or(Decimal());
}

bool RatiosSumToOne(const QStringList& ratioTexts)
{
    Decimal sum;
    for (const QString& t : ratioTexts) sum += leadingNumber(t);
    return sum == Decimal(1);
}

int RatioOutOfRange(const QStringList& ratioTexts)
{
    for (int i = 0; i < ratioTexts.size(); ++i) {
        const Decimal ratio = leadingNumber(ratioTexts[i]);
        if (ratio < Decimal() || ratio > Decimal(1)) return i;
    }
    return -1;
}
