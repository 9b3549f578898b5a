// Tables of the monthly cycle: the reading rows of the current period, the
// master meters' month rows, the plausibility log, and the form of the yearly
// history tables that keep the rows of closed periods.
#include "Parts.h"
#include "ReadingRow.h"

using Schema::Column;
using Schema::Table;
using T = Schema::Type;

namespace {

QList<Column> readingRowColumns()
{
    // The first columns are fixed by position: 电表编号, 用户名称, 用户地址.
    return {{"电表编号", T::Text, {}, true},
            {"用户名称", T::Text},
            {"用户地址", T::Text},
            {"台区电表编号", T::Text},
            {"倍率", T::Decimal, 0},
            {"上期抄见", T::Decimal, 0},
            {"本期抄见", T::Decimal, 0},
            {"是否子母表", T::Text},
            {"母表编号", T::Text},
            {"力率标准", T::Decimal, 0},
            {"电价号", T::Text},
            {"定比定量标志", T::Text},
            {"计量方式", T::Text},
            {"计费类型", T::Text},
            {"预交费余额", T::Decimal, 0},
            {"电表类型", T::Text},
            {"峰平谷", T::Text, QString(), true},
            {"用电量", T::Decimal, 0},
            {"加减电量", T::Decimal, 0},
            // The flat row's reduction by its peak and valley rows' totals,
            // kept apart from the operator's adjustment: 加减电量 holds the
            // adjustment less this reduction.
            {"峰谷扣减", T::Decimal, 0},
            {"换表电量", T::Decimal, 0},
            {"变损电量", T::Decimal, 0},
            {"合计电量", T::Decimal, 0},
            {"营业期", T::Text},
            {"自编号", T::Text},
            {"线路编号", T::Text},
            {"抄表序号", T::Text},
            {"抄算标志", T::Integer, 0},
            {"审核标志", T::Integer, 0},
            {"审核员", T::Text},
            {"审核日期", T::Text, QStringLiteral("1900-01-01")},
            {"录入员", T::Text},
            {"录入日期", T::Text},
            {"抄表员", T::Text},
            {"抄表日期", T::Text},
            {"本期电费", T::Decimal, 0},
            {"变损电费", T::Decimal, 0},
            {"维管费", T::Decimal, 0},
            {"力率电费", T::Decimal, 0},
            {"电建加价费", T::Decimal, 0},
            {"三峡加价费", T::Decimal, 0},
            {"实际因数", T::Decimal, 0},
            {"基本电费", T::Decimal, 0},
            {"电费合计", T::Decimal, 0},
            {"存零", T::Decimal, 0},
            {"累计欠费", T::Decimal, 0},
            {"记账标志", T::Integer, 0},
            {"付款方式", T::Text},
            {"收费员", T::Text},
            {"收费日期", T::Text},
            {"开票员", T::Text},
            {"开票日期", T::Text}};
}

// The month columns both master-meter tables share.
QList<Column> masterMonthColumns()
{
    return {{"倍率", T::Decimal, 0},
            {"电价号", T::Text},
            {"功率因数", T::Decimal, 0},
            {"有功上期抄见", T::Decimal, 0},
            {"有功本期抄见", T::Decimal, 0},
            {"无功上期抄见", T::Decimal, 0},
            {"无功本期抄见", T::Decimal, 0},
            {"有功用电量", T::Decimal, 0},
            {"无功用电量", T::Decimal, 0},
            {"有功加减电量", T::Decimal, 0},
            {"无功加减电量", T::Decimal, 0},
            {"有功换表电量", T::Decimal, 0},
            {"无功换表电量", T::Decimal, 0}};
}

} // namespace

Schema::Table schema::readingRowsTable()
{
    Table t{"yh_dbdf", readingRowColumns(), {"电表编号", "峰平谷"}};
    // The key serves one meter's rows and the meter-number ranges of a
    // district or a customer.
    t.indexes = {{"ix_yh_dbdf_district", {"台区电表编号"}},       // manual entry by district
                 {"ix_yh_dbdf_route", {"抄表序号", "电表编号"}},   // by reading route
                 {"ix_yh_dbdf_order", {"自编号", "抄表序号"}},     // the listing order
                 {"ix_yh_dbdf_parent", {"母表编号"}}};             // a master meter's sub-meters
    // A row is written again at every step of the month (read, audited,
    // charged, invoiced, settled); no index holds what those steps change.
    t.fillPercent = 70;
    return t;
}

// The columns of a reading row that a reading save reads and writes, by
// name; see ReadingRow.h.
namespace {

struct TextColumn {
    const char16_t* name;
    QString schema::ReadingRow::*member;
};
struct DecimalColumn {
    const char16_t* name;
    Decimal schema::ReadingRow::*member;
};
struct FlagColumn {
    const char16_t* name;
    int schema::ReadingRow::*member;
};

const TextColumn kReadTexts[] = {{u"电表编号", &schema::ReadingRow::meter},
                                 {u"峰平谷", &schema::ReadingRow::segment},
                                 {u"电表类型", &schema::ReadingRow::meterType},
                                 {u"是否子母表", &schema::ReadingRow::parentMark},
                                 {u"自编号", &schema::ReadingRow::area}};
const DecimalColumn kReadDecimals[] = {{u"倍率", &schema::ReadingRow::multiplier},
                                       {u"上期抄见", &schema::ReadingRow::previous},
                                       {u"本期抄见", &schema::ReadingRow::current},
                                       {u"加减电量", &schema::ReadingRow::adjustment},
                                       {u"峰谷扣减", &schema::ReadingRow::reduction},
                                       {u"换表电量", &schema::ReadingRow::carried},
                                       {u"变损电量", &schema::ReadingRow::loss},
                                       {u"合计电量", &schema::ReadingRow::total}};
const FlagColumn kReadFlags[] = {{u"抄算标志", &schema::ReadingRow::state},
                                 {u"审核标志", &schema::ReadingRow::audited},
                                 {u"记账标志", &schema::ReadingRow::paid}};

// The assignments of a save, in the order of ReadingEntry::binds.
const char16_t* const kWritten[] = {u"本期抄见", u"用电量", u"加减电量", u"峰谷扣减", u"合计电量",
                                    u"录入员",   u"录入日期", u"抄表员",  u"抄表日期"};

} // namespace

QString schema::ReadingRow::selectList(const QString& from)
{
    QStringList out;
    for (const TextColumn& c : kReadTexts) out << QStringLiteral("%1.%2 as %2").arg(from, QString::fromUtf16(c.name));
    for (const DecimalColumn& c : kReadDecimals)
        out << QStringLiteral("coalesce(%1.%2, 0) as %2").arg(from, QString::fromUtf16(c.name));
    for (const FlagColumn& c : kReadFlags)
        out << QStringLiteral("coalesce(%1.%2, 0) as %2").arg(from, QString::fromUtf16(c.name));
    return out.join(QStringLiteral(", "));
}

namespace {
template <class Row> schema::ReadingRow readingRowOf(const Row& record)
{
    schema::ReadingRow r;
    for (const TextColumn& c : kReadTexts) r.*c.member = Sql::valueOf(record, c.name).toString();
    for (const DecimalColumn& c : kReadDecimals)
        r.*c.member = Decimal::fromStored(Sql::valueOf(record, c.name));
    for (const FlagColumn& c : kReadFlags) r.*c.member = Sql::valueOf(record, c.name).toInt();
    return r;
}
}

schema::ReadingRow schema::ReadingRow::fromRecord(const QSqlRecord& record) { return readingRowOf(record); }
schema::ReadingRow schema::ReadingRow::fromRecord(const Sql::RowRecords& row) { return readingRowOf(row); }

QString schema::ReadingEntry::assignments()
{
    QStringList out{QStringLiteral("抄算标志 = 1")};
    for (const char16_t* name : kWritten) out << QString::fromUtf16(name) + QStringLiteral(" = ?");
    return out.join(QStringLiteral(", "));
}

QStringList schema::ReadingEntry::columns()
{
    QStringList out;
    for (const char16_t* name : kWritten) out << QString::fromUtf16(name);
    return out;
}

// The five figures come first, the names and dates after them.
bool schema::ReadingEntry::isText(int column) { return column >= 5; }

QVariantList schema::ReadingEntry::binds() const
{
    return {current.toVariant(), consumption.toVariant(), adjustment.toVariant(), reduction.toVariant(),
            total.toVariant(),   enteredBy,               enteredOn,              reader,
            readOn};
}

Schema::Part schema::cycleTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("cycle");
    p.tables << readingRowsTable();

    QList<Column> tq{{"年月", T::Text, {}, true}, {"台区电表编号", T::Text, {}, true}, {"台区电表名称", T::Text},
                     {"电价", T::Decimal, 0}};
    tq << masterMonthColumns();
    tq << Column{"有功变损", T::Decimal, 0} << Column{"无功变损", T::Decimal, 0} << Column{"总电量", T::Decimal, 0};
    p.tables << Table{"tq_db_ds", tq, {"年月", "台区电表编号"}};

    QList<Column> xl{{"年月", T::Text, {}, true}, {"线路电表编号", T::Text, {}, true}, {"线路电表名称", T::Text}};
    xl << masterMonthColumns();
    p.tables << Table{"xl_db_ds", xl, {"年月", "线路电表编号"}};

    // The plausibility log: at most one verdict per meter, segment and month.
    p.tables << Table{"hmd",
                      {{"电表编号", T::Text, {}, true},
                       {"用户名称", T::Text},
                       {"本月电量", T::Decimal, 0},
                       {"上月电量", T::Decimal, 0},
                       {"上年同期电量", T::Decimal, 0},
                       {"操作员", T::Text},
                       {"日期", T::Text, {}, true},
                       {"峰平谷", T::Text, QString(), true},
                       {"结论", T::Text}},
                      {"电表编号", "峰平谷", "日期"}};
    return p;
}
