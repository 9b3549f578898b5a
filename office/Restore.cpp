#include "Restore.h"
#include "Decimal.h"
#include "Dialect.h"
#include "OperationLog.h"
#include "Password.h"
#include "PeriodGuard.h"
#include "Schema.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "Keys.h"
#include "NetworkTables.h"
#include "Period.h"
#include "RecordsTables.h"
#include "ShellTables.h"
#include "Statements.h"
#include "SystemParameters.h"
#include <QDate>
#include "YearlyTables.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTime>
#include <QUuid>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace Restore {

void Faults::add(const QString& line)
{
    ++count;
    if (shown.size() < kShown) shown << line;
}

QString Faults::text() const
{
    QString t = shown.join(u'\n');
    if (count > shown.size()) t += QStringLiteral("\n……另有 %1 处，共 %2 处").arg(count - shown.size()).arg(count);
    return t;
}

namespace {

const QString kDamaged = QStringLiteral("备份文件已损坏。");
const QString kForeign = QStringLiteral("备份文件不是本系统的数据。");
const QString kCode = QStringLiteral("备份文件中有本系统以外的内容（视图、触发器、函数、规则或约束），不能恢复。");
const QString kBadValue = QStringLiteral("备份数据中有本系统不能接受的值，不能恢复。");
const QString kDuplicate = QStringLiteral("备份数据中有重复的记录，不能恢复。");
const QString kRefusedRows = QStringLiteral("备份数据中有本系统不能接受的记录，不能恢复。");
// The one form of a PostgreSQL dump that is taken, as the refusal of any other names it.
const QString kTakenForm = QStringLiteral("本程序只恢复本程序做的备份：pg_dump 的自定义格式（--format=custom），"
                                          "数据以 COPY 写出，文字编码 UTF8。");

// The oldest version whose copies are taken: the programs before it lacked
// whole subsystems' tables, and no office kept its data with them.
constexpr int kOldestVersion = 3;

// A copy refused: the sentence for the user and what was found.
struct Refusal {
    QString reason;
    QString detail;
};

[[noreturn]] void refuse(const QString& reason, const QString& detail = {}) { throw Refusal{reason, detail}; }

// What a copy is: the version its tables carry and the names of its tables.
struct Shape {
    int version = 0;
    QSet<QString> tables;
};

// A copy is taken when this program knows its version and it holds every
// table of that version.
void checkShape(const Shape& s)
{
    if (!s.tables.contains(QStringLiteral("schema_version")))
        refuse(kForeign, QStringLiteral("缺少：schema_version"));
    if (s.version > Schema::currentVersion())
        refuse(QStringLiteral("备份数据的版本（%1）比本程序（%2）新，不能恢复。").arg(s.version).arg(Schema::currentVersion()));
    if (s.version < kOldestVersion)
        refuse(QStringLiteral("备份数据的版本（%1）太旧，本程序不能恢复。").arg(s.version));
    const QStringList later = Schema::tablesAfter(s.version);
    QStringList missing;
    for (const Schema::Table* t : Schema::tables())
        if (!s.tables.contains(t->name) && !later.contains(t->name)) missing << t->name;
    if (!missing.isEmpty()) refuse(kForeign, QStringLiteral("缺少：") + missing.join(QStringLiteral("，")));
}

// A value as the detail of a refusal shows it.
QString shown(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("（%1 字节）").arg(v.toByteArray().size());
    QString s = v.toString();
    if (s.size() > 40) s = s.left(40) + QStringLiteral("…");
    return u'“' + s + u'”';
}

// A whole number within 64 bits: an integer, or a real that is one exactly.
std::optional<qint64> wholeNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // 2^63 is a double; every double below it in magnitude that has no
        // fraction is a 64-bit integer.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}

// A date-time column holds a moment as "yyyy-MM-dd hh:mm:ss" and nothing
// else: a text that names no day and time ('9999-99-99') is no value of it.
bool isDateTime(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    return shape.match(text).hasMatch() && QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid()
        && QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss")).isValid();
}

// The value of the copy as column `c` takes it, or nothing when it cannot:
// numbers, counts and flags take whole numbers (a Decimal its stored
// millionths, never a text or a real with a fraction; a flag 0 or 1; a key
// the database gives 1 and up, as an INTEGER holds it on both engines),
// texts take texts, pictures bytes; a column that may not be empty takes no
// null.
std::optional<QVariant> fitting(const Schema::Column& c, const QVariant& v)
{
    using T = Schema::Type;
    if (!v.isValid() || v.isNull()) {
        if (c.notNull || c.type == T::Identity) return std::nullopt;
        return QVariant();
    }
    switch (c.type) {
    case T::Text:
    case T::DateTime:
        if (v.typeId() != QMetaType::QString || v.toString().contains(QChar(0))) return std::nullopt;
        if (c.type == T::DateTime && !isDateTime(v.toString())) return std::nullopt;
        return v;
    case T::Blob:
        if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
        return v;
    case T::Integer:
    case T::Decimal:
    case T::Bool:
    case T::Identity: {
        const std::optional<qint64> n = wholeNumber(v);
        if (!n) return std::nullopt;
        // The one count of millionths whose negation does not exist.
        if (c.type == T::Decimal && *n == std::numeric_limits<qint64>::min()) return std::nullopt;
        if (c.type == T::Bool && *n != 0 && *n != 1) return std::nullopt;
        if (c.type == T::Identity && (*n < 1 || *n > std::numeric_limits<qint32>::max())) return std::nullopt;
        return QVariant(qlonglong(*n));
    }
    }
    return std::nullopt;
}

// A dump in a form the restore does not read: the form named, and the one taken.
[[noreturn]] void refuseForm(const QString& form)
{
    refuse(QStringLiteral("备份文件是%1，不能恢复。").arg(form), kTakenForm);
}

bool sameRow(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].isNull() != b[i].isNull()) return false;
        if (!a[i].isNull() && a[i].toString() != b[i].toString()) return false;
    }
    return true;
}

QVariantList nullsAsNull(QVariantList r)
{
    for (QVariant& v : r)
        if (v.isNull()) v = QVariant();
    return r;
}

// The system parameters as their readers take them (SystemParameters::
// rangeOf, the one table of their ranges): a copy holding a value every
// reader would refuse is refused itself.
void checkParameters(QSqlDatabase db, Faults& faults)
{
    using schema::Parameters;
    using Parameter = Sql::Row<Parameters::name, Parameters::value>;
    for (const Parameter& r : Sql::read<Parameter>(db, Sql::text<"select {columns} from {Parameters}", Parameters, Parameter>)) {
        if (!r.maybe(Parameters::value)) continue; // a parameter without a value reads as 0
        const QString name = r[Parameters::name].trimmed();
        const Decimal v = r[Parameters::value];
        const QString fault = SystemParameters::rangeFault(name, v);
        if (!fault.isEmpty())
            faults.add(QStringLiteral("系统参数“%1”超出范围：值 %2（%3）").arg(name, v.toString(), fault));
    }
}

// No stored password may cost a check more than the program's own hashes:
// a copy could otherwise make an operator's login never return.
void checkPasswords(QSqlDatabase db, Faults& faults)
{
    using schema::OperatorAccounts;
    using Account = Sql::Row<OperatorAccounts::name, OperatorAccounts::password>;
    for (const Account& r : Sql::read<Account>(db, Sql::text<"select {columns} from {OperatorAccounts}", OperatorAccounts, Account>)) {
        const QString stored = r.maybe(OperatorAccounts::password).value_or(QString());
        if (!Password::costExceeded(stored)) continue;
        const auto cost = Password::costOf(stored);
        faults.add(QStringLiteral("操作员“%1”的密码所需的计算量超出本程序的设置（%2）")
                       .arg(r[OperatorAccounts::name],
                            cost ? QStringLiteral("t=%1, m=%2 KiB, p=%3").arg(cost->passes).arg(cost->memoryKiB).arg(cost->lanes)
                                 : QStringLiteral("参数无法读取")));
    }
}

// The years a business period can be in.
constexpr int kEarliestYear = 1990, kLatestYear = 2099;

bool isOfficePeriod(const QString& text)
{
    const Period p = Period::fromText(text);
    return p.isValid() && p.year() >= kEarliestYear && p.year() <= kLatestYear;
}

QString plain(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// The checks of a copy as a whole, over its rows in the program's tables
// (staged in the restore's transaction, or the copy itself): who manages
// the office, the parameters and passwords as their readers take them, the
// keys that must point somewhere, the numbers the program keeps unique and
// the periods. One statement each, over every row at once.
void checkWhole(QSqlDatabase db, Faults& faults)
{
    using namespace schema;
    // Operators: an administrator, and every role one of the roles.
    static const QStringList roles{QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("c"), QStringLiteral("s"),
                                   QStringLiteral("j"), QStringLiteral("b"), QStringLiteral("L")};
    bool administrator = false;
    for (const QVariantList& r : Sql::rows(db, Sql::text<"select {OperatorAccounts.name}, {OperatorAccounts.role} "
                                                         "from {OperatorAccounts} order by 1", OperatorAccounts>)) {
        const QString role = plain(r[1]);
        administrator = administrator || role == QLatin1String("g");
        if (!roles.contains(role))
            faults.add(QStringLiteral("表 czy（名称 %1）角色：%2 不是本系统的角色（g h c s j b L）").arg(plain(r[0]), shown(r[1])));
    }
    if (!administrator) faults.add(QStringLiteral("没有管理员，恢复后将无人能管理本系统"));
    checkParameters(db, faults);
    checkPasswords(db, faults);

    // Rights: a row for each window of the menus, never for another.
    QSet<QString> windows;
    for (const QVariantList& r : MenuRights::rows()) windows.insert(r.last().toString());
    for (const QVariantList& r : Sql::rows(db, Sql::text<"select {MenuRights.menuNumber}, {MenuRights.window} "
                                                         "from {MenuRights} order by 1", MenuRights>))
        if (!windows.contains(plain(r[1])))
            faults.add(QStringLiteral("表 czyqx（菜单编号 %1）窗口名：%2 不是本系统菜单中的窗口").arg(plain(r[0]), shown(r[1])));

    // Customers in districts that exist; sub-meters of masters that exist.
    for (const QVariantList& r : Sql::rows(
             db, Sql::text<"select c.{Customers.number}, c.{Customers.district} from {Customers} c "
                           "where coalesce(c.{Customers.district}, '') <> '' and not exists "
                           "(select 1 from {Districts} d where d.{Districts.code} = c.{Customers.district}) order by 1",
                           Customers, Districts>))
        faults.add(QStringLiteral("表 yh_jbxx_yh（用户编号 %1）台区编号：%2 没有这个台区").arg(plain(r[0]), shown(r[1])));
    for (const QVariantList& r : Sql::rows(
             db, Sql::text<"select m.{Meters.number}, m.{Meters.parent} from {Meters} m "
                           "where coalesce(m.{Meters.parent}, '') <> '' and not exists "
                           "(select 1 from {Meters} p where p.{Meters.number} = m.{Meters.parent}) order by 1",
                           Meters>))
        faults.add(QStringLiteral("表 yh_jbxx_db（电表编号 %1）母表编号：%2 没有这块母表").arg(plain(r[0]), shown(r[1])));

    // Bill lines: of a meter and a customer the office has or had (in the
    // register, in its archives, or renumbered away).
    for (const QVariantList& r : Sql::rows(
             db, Sql::text<"select distinct f.{BillLines.meter} from {BillLines} f where not exists "
                           "(select 1 from {Meters} m where m.{Meters.number} = f.{BillLines.meter}) and not exists "
                           "(select 1 from {RemovedMeters} x where x.{RemovedMeters.number} = f.{BillLines.meter}) and not exists "
                           "(select 1 from {RetiredNumbers} n where n.{RetiredNumbers.number} = f.{BillLines.meter}) order by 1",
                           BillLines, Meters, RemovedMeters, RetiredNumbers>))
        faults.add(QStringLiteral("表 yh_dbfp 电表编号：%1 没有这块电表").arg(shown(r[0])));
    QSet<QString> customers;
    for (const QVariantList& r : Sql::rows(
             db, Sql::text<"select {Customers.number} from {Customers} union select {ClosedCustomers.number} from {ClosedCustomers} "
                           "union select {RetiredNumbers.number} from {RetiredNumbers}",
                           Customers, ClosedCustomers, RetiredNumbers>))
        customers.insert(plain(r[0]).trimmed());
    // Invoice numbers: one number, one customer's lines.
    QMap<QString, QStringList> invoices;
    for (const QVariantList& r : Sql::rows(db, Sql::text<"select distinct {BillLines.meter}, {BillLines.invoice} "
                                                         "from {BillLines} order by 1", BillLines>)) {
        const QString customer = MeterNumber::fromStored(plain(r[0])).customer().text();
        if (!customers.contains(customer))
            faults.add(QStringLiteral("表 yh_dbfp（电表编号 %1）：没有用户 %2").arg(plain(r[0]), customer));
        const QString invoice = plain(r[1]).trimmed();
        if (!invoice.isEmpty() && !invoices[invoice].contains(customer)) invoices[invoice] << customer;
    }
    for (auto it = invoices.cbegin(); it != invoices.cend(); ++it)
        if (it.value().size() > 1)
            faults.add(QStringLiteral("表 yh_dbfp 发票编号：“%1” 开给了不止一个用户（%2）").arg(it.key(), it.value().join(u'、')));

    // Periods: months the office can be in.
    for (const QVariantList& r : Sql::rows(db, Sql::text<"select {SupplyOffices.code}, {SupplyOffices.period} "
                                                         "from {SupplyOffices} order by 1", SupplyOffices>))
        if (!plain(r[1]).trimmed().isEmpty() && !isOfficePeriod(plain(r[1])))
            faults.add(QStringLiteral("表 zd_gds（供电所编号 %1）营业期：%2 不是 %3—%4 年的月份（yyyymm）")
                           .arg(plain(r[0]), shown(r[1])).arg(kEarliestYear).arg(kLatestYear));
    const QList<std::pair<QString, QString>> periodTables{
        {BillLines::table(), Sql::text<"select distinct {BillLines.period} from {BillLines}", BillLines>},
        {Readings::table(), Sql::text<"select distinct {Readings.period} from {Readings}", Readings>}};
    for (const auto& [table, statement] : periodTables)
        for (const QVariantList& r : Sql::rows(db, statement))
            if (!plain(r[0]).trimmed().isEmpty() && !isOfficePeriod(plain(r[0])))
                faults.add(QStringLiteral("表 %1 营业期：%2 不是 %3—%4 年的月份（yyyymm）")
                               .arg(table, shown(r[0])).arg(kEarliestYear).arg(kLatestYear));
}

// The program's side of a restore: the tables it makes and the rows they take.
class Loader {
public:
    // Checking only: nothing is made or written, the rows' values are
    // checked and the faults kept (a backup's check of its copy, the
    // database's own values).
    enum class Mode { Load, CheckOnly };
    Loader(QSqlDatabase db, int version, Mode mode = Mode::Load)
        : m_db(db), m_version(version), m_pg(Dialect::isPostgres(db)), m_checkOnly(mode == Mode::CheckOnly)
    {
    }

    // Keep the live operation log's rows, then take away every table of the
    // database and whatever hangs on them.
    void clear();

    // A table of the copy with its columns, in the copy's order. Makes the
    // program's table and gives the columns it takes, in the program's
    // order; nothing for a table the program does not take. Each table given
    // is ended with end().
    // `whole`: a copy's table, which must hold every column the program
    // cannot do without; otherwise only the columns given are looked at.
    std::optional<QStringList> begin(const QString& table, const QStringList& copyColumns, bool whole = true);
    // The type of the i-th column taken.
    Schema::Type typeOf(int i) const { return m_columns[i].type; }
    // A row: the values of the columns taken, in their order. A value its
    // column cannot take, or outside its column's domain, is a fault (the
    // row named by its key); the copy is refused once every row is read.
    void row(const QVariantList& values);
    const Faults& faults() const { return m_faults; }
    void end();

    // Every table of the copy's version given, the checks of the whole, the
    // upgrade, the log kept and the restore recorded.
    void finish(const QString& file);

private:
    void insert(const QVariantList& values);
    void flush();
    void keepLiveLog();
    void fixKeys(const QString& onlyTable = {});

    QString rowName(const QVariantList& values) const;

    QSqlDatabase m_db;
    int m_version;
    bool m_pg;
    bool m_checkOnly;
    Faults m_faults;
    QStringList m_logColumns;
    QList<QVariantList> m_liveLog;
    QSet<QString> m_given;

    // The table being filled.
    QString m_table;
    QList<Schema::Column> m_columns;
    QList<int> m_keyAt;       // the key's columns among those taken
    Schema::Table m_indexes;  // its indexes, made once its rows are in
    QString m_insert;         // a row at a time
    QString m_arrayInsert;    // PostgreSQL: a couple of thousand rows as bound arrays
    QString m_types;
    QList<QVariantList> m_pending;
    qint64 m_rows = 0;
};

void Loader::clear()
{
    const Schema::Table* log = Schema::find(schema::LogEntries::table());
    if (log && Dialect::tableExists(m_db, log->name)) {
        const QStringList have = Dialect::tableColumns(m_db, log->name);
        QStringList quoted;
        for (const Schema::Column& c : log->columns)
            if (have.contains(c.name)) {
                m_logColumns << c.name;
                quoted << Sql::quoted(c.name);
            }
        if (!quoted.isEmpty())
            m_liveLog = Sql::rows(m_db, Sql::text<"select %1 from {LogEntries} order by 1", schema::LogEntries>.arg(quoted.join(u',')));
    }
    Sql::forget(m_db.connectionName());
    if (m_pg) {
        const QString schema = Sql::rows(m_db, QStringLiteral("select current_schema()")).value(0).value(0).toString();
        if (schema.isEmpty()) throw DbError(QStringLiteral("没有当前模式"));
        Sql::exec(m_db, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Sql::quoted(schema)));
        Sql::exec(m_db, QStringLiteral("CREATE SCHEMA %1").arg(Sql::quoted(schema)));
        return;
    }
    const QList<QVariantList> objects = Sql::rows(
        m_db, QStringLiteral("select type, name from sqlite_master where type in ('trigger', 'view', 'table') "
                             "and substr(name, 1, 7) <> 'sqlite_' order by type = 'table', name"));
    for (const QVariantList& o : objects)
        Sql::exec(m_db, QStringLiteral("DROP %1 IF EXISTS %2").arg(o[0].toString().toUpper(), Sql::quoted(o[1].toString())));
}

std::optional<QStringList> Loader::begin(const QString& table, const QStringList& copyColumns, bool whole)
{
    std::optional<Schema::Table> def;
    bool yearly = false;
    if (const Schema::Table* t = Schema::find(table); t && t->name == table) {
        def = *t;
    } else if ((def = schema::yearlyTable(table))) {
        yearly = true;
    } else {
        return std::nullopt;
    }
    if (m_given.contains(table)) refuse(kForeign, QStringLiteral("表 %1 出现两次").arg(table));
    m_given.insert(table);
    // What the copy cannot do without: the key, the columns that may not be
    // empty and have no default, and the columns a yearly table is looked
    // up by.
    QStringList needed = def->key;
    for (const Schema::Column& c : def->columns)
        if (c.notNull && !c.defaultValue.isValid()) needed << c.name;
    if (yearly)
        for (const Schema::Index& ix : def->indexes) needed << ix.columns;
    QStringList missing;
    for (const QString& c : needed)
        if (!copyColumns.contains(c) && !missing.contains(table + u'.' + c)) missing << table + u'.' + c;
    if (whole && !missing.isEmpty()) refuse(kForeign, QStringLiteral("缺少：") + missing.join(QStringLiteral("，")));
    // A copy of this version gets its tables whole. Of an older one, and a
    // yearly table (which gains a column only when its year is written),
    // the table has the columns the copy has: the upgrade adds the others
    // as it does to a database of that version.
    if (yearly || m_version != Schema::currentVersion() || !whole) {
        QList<Schema::Column> kept;
        for (const Schema::Column& c : def->columns)
            if (copyColumns.contains(c.name)) kept << c;
        def->columns = kept;
        QList<Schema::Index> indexes;
        for (const Schema::Index& ix : def->indexes) {
            bool all = true;
            for (const QString& c : ix.columns) all = all && copyColumns.contains(c);
            if (all) indexes << ix;
        }
        def->indexes = indexes;
    }
    m_indexes = Schema::Table{table, {}, {}};
    m_indexes.indexes = def->indexes;
    def->indexes.clear();
    if (!m_checkOnly) Sql::exec(m_db, Schema::createStatement(m_db, *def));

    m_table = table;
    m_columns.clear();
    m_types.clear();
    bool arrays = m_pg;
    QStringList taken, quoted;
    for (const Schema::Column& c : def->columns) {
        if (!copyColumns.contains(c.name)) continue;
        taken << c.name;
        quoted << Sql::quoted(c.name);
        m_columns << c;
        switch (c.type) {
        case Schema::Type::Text:
        case Schema::Type::DateTime: m_types += u'T'; break;
        case Schema::Type::Blob: arrays = false; break;
        default: m_types += u'N'; break;
        }
    }
    m_insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(table, quoted.join(u','), QStringList(quoted.size(), QStringLiteral("?")).join(u','));
    m_arrayInsert = arrays && !taken.isEmpty()
        ? QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM ").arg(table, quoted.join(u',')) + QStringLiteral("%1")
        : QString();
    m_keyAt.clear();
    for (const QString& k : def->key) m_keyAt << int(taken.indexOf(k));
    if (m_keyAt.contains(-1)) m_keyAt.clear();
    m_pending.clear();
    m_rows = 0;
    return taken;
}

// A row as a fault names it: by its key, or by its place in the table.
QString Loader::rowName(const QVariantList& values) const
{
    if (m_keyAt.isEmpty()) return QStringLiteral("第 %1 行").arg(m_rows);
    QStringList parts;
    for (int i : m_keyAt) parts << m_columns[i].name + u' ' + (values[i].isNull() ? QStringLiteral("（空）") : plain(values[i]));
    return parts.join(QStringLiteral("，"));
}

void Loader::row(const QVariantList& values)
{
    ++m_rows;
    QVariantList checked;
    checked.reserve(values.size());
    bool fits = true;
    auto fault = [&](qsizetype i, const QString& why) {
        m_faults.add(QStringLiteral("表 %1（%2）%3：%4 %5").arg(m_table, rowName(values), m_columns[i].name, shown(values[i]), why));
    };
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<QVariant> v = fitting(m_columns[i], values[i]);
        if (!v) {
            fault(i, QStringLiteral("不是这一栏能存放的值"));
            fits = false;
            continue;
        }
        // Outside the column's domain as the editing base checks it (a
        // negative price, a share above one, a name longer than names). A
        // missing value of a required column is not: rows the program
        // keeps without one (a name still to be typed, older rows) restore.
        if (const QString why = Schema::outsideDomain(m_columns[i], *v, true); !why.isEmpty()) fault(i, why);
        checked << *v;
    }
    if (!fits || m_checkOnly) return; // the copy is refused: the row need not go in
    if (m_arrayInsert.isEmpty()) {
        insert(checked);
        return;
    }
    m_pending << checked;
    if (m_pending.size() >= 2000) flush();
}

void Loader::insert(const QVariantList& values)
{
    try {
        Sql::exec(m_db, m_insert, values);
    } catch (const DbError& e) {
        if (e.isConstraintViolation()) refuse(kDuplicate, QStringLiteral("表 %1：").arg(m_table) + e.message());
        throw;
    }
}

void Loader::flush()
{
    if (m_pending.isEmpty()) return;
    try {
        Dialect::eachRowOf(m_db, m_arrayInsert, {}, m_types, std::exchange(m_pending, {}));
    } catch (const DbError& e) {
        if (e.isConstraintViolation()) refuse(kDuplicate, QStringLiteral("表 %1：").arg(m_table) + e.message());
        throw;
    }
}

void Loader::end()
{
    if (m_checkOnly) return;
    flush();
    try {
        Schema::createIndexes(m_db, m_indexes);
    } catch (const DbError& e) {
        if (e.isConstraintViolation()) refuse(kDuplicate, QStringLiteral("表 %1：").arg(m_table) + e.message());
        throw;
    }
}

void Loader::finish(const QString& file)
{
    QStringList missing;
    const QStringList later = Schema::tablesAfter(m_version);
    for (const Schema::Table* t : Schema::tables())
        if (!m_given.contains(t->name) && !later.contains(t->name)) missing << t->name;
    if (!missing.isEmpty()) refuse(kForeign, QStringLiteral("缺少：") + missing.join(QStringLiteral("，")));

    // The copy as a whole, its rows staged in the program's tables (of this
    // version) and nothing yet committed: every reason found, then refused.
    const bool valuesRefused = !m_faults.isEmpty();
    try {
        Sql::exec(m_db, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
        Sql::exec(m_db, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {m_version});
        Schema::create(m_db); // a copy of an older version
        checkWhole(m_db, m_faults);
    } catch (const DbError& e) {
        if (!valuesRefused) throw;
        m_faults.add(e.message());
    }
    if (!m_faults.isEmpty()) refuse(valuesRefused ? kBadValue : kRefusedRows, m_faults.text());
    keepLiveLog();
    fixKeys();
    OperationLog::record(m_db, QStringLiteral("数据恢复：") + QDir::toNativeSeparators(file));
}

// The rows of the live log that the copy does not hold go in after its own:
// under their own number while the copy has not used it, under a new one
// otherwise (a copy of another database).
void Loader::keepLiveLog()
{
    if (m_liveLog.isEmpty()) return;
    using schema::LogEntries;
    const int key = int(m_logColumns.indexOf(LogEntries::number.name()));
    QStringList quoted, rest;
    for (const QString& c : m_logColumns) {
        quoted << Sql::quoted(c);
        if (c != LogEntries::number.name()) rest << Sql::quoted(c);
    }
    const QString insert = Sql::text<"INSERT INTO {LogEntries} (%1) VALUES (%2)", LogEntries>.arg(
        quoted.join(u','), QStringList(quoted.size(), QStringLiteral("?")).join(u','));
    const QString select =
        Sql::text<"select %1 from {LogEntries} where {LogEntries.number} = ?", LogEntries>.arg(quoted.join(u','));
    QList<QVariantList> renumbered;
    for (const QVariantList& r : m_liveLog) {
        if (key < 0) {
            renumbered << r;
            continue;
        }
        if (const auto there = Sql::row(m_db, select, {r[key]})) {
            if (!sameRow(*there, r)) renumbered << r;
            continue;
        }
        Sql::exec(m_db, insert, nullsAsNull(r));
    }
    if (renumbered.isEmpty() || rest.isEmpty()) return;
    fixKeys(LogEntries::table()); // the new numbers come after every number kept
    const QString append = Sql::text<"INSERT INTO {LogEntries} (%1) VALUES (%2)", LogEntries>.arg(
        rest.join(u','), QStringList(rest.size(), QStringLiteral("?")).join(u','));
    for (QVariantList r : renumbered) {
        if (key >= 0) r.removeAt(key);
        Sql::exec(m_db, append, nullsAsNull(r));
    }
}

// PostgreSQL: the keys the database gives go on after the highest one the
// rows hold (SQLite follows the rows by itself).
void Loader::fixKeys(const QString& onlyTable)
{
    if (!m_pg) return;
    for (const Schema::Table* t : Schema::tables()) {
        if (!onlyTable.isEmpty() && t->name != onlyTable) continue;
        for (const Schema::Column& c : t->columns)
            if (c.type == Schema::Type::Identity)
                Sql::rows(m_db,
                          QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce(max(%1), 0) + 1, false) from %2")
                              .arg(Sql::quoted(c.name), t->name),
                          {t->name, c.name});
    }
}

// ---- SQLite copies ----------------------------------------------------

// A copy opened read-only on a connection of its own.
class SqliteCopy {
public:
    explicit SqliteCopy(const QString& file)
        : m_name(QStringLiteral("restore-copy-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_copy.setDatabaseName(file);
        m_copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!m_copy.open()) refuse(kDamaged, m_copy.lastError().text());
    }
    ~SqliteCopy()
    {
        Sql::forget(m_name);
        m_copy.close();
        m_copy = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    SqliteCopy(const SqliteCopy&) = delete;
    SqliteCopy& operator=(const SqliteCopy&) = delete;

    Shape inspect(bool intact);
    void read(Loader& into);
    bool readable(QString* verdict);
    QSqlDatabase connection() const { return m_copy; }

private:
    // A text as the copy stores it, from its bytes. Read as text, SQLite
    // would hand over invalid UTF-8 and half a surrogate pair as U+FFFD, a
    // value the copy never held: such bytes refuse the copy, as they do a
    // dump's.
    QString storedText(const QByteArray& bytes, const QString& table, const QString& column);

    QString m_name;
    QSqlDatabase m_copy;
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8; // the copy's
    QMap<QString, QString> m_tables; // by the name in lower case, as the copy writes it
};

// SQLite runs nothing of a file that holds plain tables and indexes over
// plain columns when their rows are read: no view, trigger or virtual table,
// no generated column, CHECK constraint, expression or partial index (the
// integrity check would compute those).
Shape SqliteCopy::inspect(bool intact)
{
    static const QRegularExpression check(QStringLiteral("\\bcheck\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression virtualTable(QStringLiteral("^\\s*create\\s+virtual\\b"), QRegularExpression::CaseInsensitiveOption);
    QList<QVariantList> catalogue;
    try {
        catalogue = Sql::rows(m_copy, QStringLiteral("select type, name, tbl_name, sql from sqlite_master"));
    } catch (const DbError& e) {
        refuse(kDamaged, e.message()); // not a database file at all
    }
    try {
        for (const QVariantList& o : catalogue) {
            const QString type = o[0].toString(), name = o[1].toString(), sql = o[3].toString();
            if (type == QLatin1String("table")) {
                if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) continue;
                if (virtualTable.match(sql).hasMatch() || check.match(sql).hasMatch() ||
                    Sql::exists(m_copy, QStringLiteral("select 1 from pragma_table_xinfo(?) where hidden <> 0"), {name}))
                    refuse(kCode, QStringLiteral("表 %1").arg(name));
                m_tables.insert(name.toLower(), name);
            } else if (type == QLatin1String("index")) {
                if (o[3].isNull()) continue; // a key's own index
                if (Sql::exists(m_copy, QStringLiteral("select 1 from pragma_index_list(?) where name = ? and partial <> 0"),
                                {o[2].toString(), name}) ||
                    Sql::exists(m_copy, QStringLiteral("select 1 from pragma_index_xinfo(?) where cid = -2"), {name}))
                    refuse(kCode, QStringLiteral("索引 %1").arg(name));
            } else {
                refuse(kCode, QStringLiteral("%1 %2").arg(type, name));
            }
        }
    } catch (const DbError& e) {
        refuse(kDamaged, e.message());
    }
    if (intact) {
        QString verdict;
        if (!readable(&verdict)) refuse(kDamaged, verdict);
    }
    Shape s;
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) s.tables.insert(it.key());
    if (s.tables.contains(QStringLiteral("schema_version"))) {
        QVariant v;
        try {
            v = Sql::rows(m_copy, QStringLiteral("select max(version) from %1").arg(Sql::quoted(m_tables.value(QStringLiteral("schema_version")))))
                    .value(0)
                    .value(0);
        } catch (const DbError& e) {
            refuse(kForeign, e.message());
        }
        const std::optional<qint64> n = wholeNumber(v);
        if (!n || *n < 0 || *n > 1000000) refuse(kForeign, QStringLiteral("schema_version：") + shown(v));
        s.version = int(*n);
    }
    return s;
}

// The engine's own check of every page; the constraints of the copy are not
// computed.
QString SqliteCopy::storedText(const QByteArray& bytes, const QString& table, const QString& column)
{
    // A text beginning with U+FEFF keeps it.
    QStringDecoder decode(m_encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(bytes);
    if (decode.hasError())
        refuse(kDamaged, QStringLiteral("表 %1 %2：%3").arg(table, column,
                                                         m_encoding == QStringConverter::Utf8 ? QStringLiteral("不是 UTF-8 的文字")
                                                                                               : QStringLiteral("不是 UTF-16 的文字")));
    return text;
}

bool SqliteCopy::readable(QString* verdict)
{
    try {
        Sql::exec(m_copy, QStringLiteral("PRAGMA ignore_check_constraints = 1"));
        Sql::exec(m_copy, QStringLiteral("PRAGMA trusted_schema = 0"));
        *verdict = Sql::rows(m_copy, QStringLiteral("PRAGMA integrity_check")).value(0).value(0).toString();
    } catch (const DbError& e) {
        *verdict = e.message();
    }
    return *verdict == QLatin1String("ok");
}

void SqliteCopy::read(Loader& into)
{
    // The copy's encoding, in which its texts' bytes come.
    QString encoding;
    try {
        encoding = Sql::rows(m_copy, QStringLiteral("PRAGMA encoding")).value(0).value(0).toString();
    } catch (const DbError& e) {
        refuse(kDamaged, e.message());
    }
    if (encoding == QLatin1String("UTF-16le")) m_encoding = QStringConverter::Utf16LE;
    else if (encoding == QLatin1String("UTF-16be")) m_encoding = QStringConverter::Utf16BE;
    else if (encoding == QLatin1String("UTF-8")) m_encoding = QStringConverter::Utf8;
    else refuse(kForeign, QStringLiteral("文字编码：") + encoding);
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        QStringList columns;
        for (const QVariantList& r : Sql::rows(m_copy, QStringLiteral("select name from pragma_table_info(?) order by cid"), {it.value()}))
            columns << r[0].toString();
        const std::optional<QStringList> taken = into.begin(it.key(), columns);
        if (!taken) continue;
        if (!taken->isEmpty()) {
            QStringList quoted;
            for (const QString& c : *taken) quoted << Sql::quoted(c);
            // A text column's stored bytes too, each after the columns taken.
            QList<int> bytesAt;
            for (int i = 0; i < taken->size(); ++i) {
                const Schema::Type t = into.typeOf(i);
                if (t != Schema::Type::Text && t != Schema::Type::DateTime) {
                    bytesAt << -1;
                    continue;
                }
                bytesAt << int(quoted.size());
                quoted << QStringLiteral("case when typeof(%1) = 'text' then cast(%1 as blob) end").arg(Sql::quoted(taken->at(i)));
            }
            QSqlQuery q(m_copy);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select %1 from %2").arg(quoted.join(u','), Sql::quoted(it.value()))))
                refuse(kDamaged, q.lastError().text());
            QVariantList values(taken->size());
            while (q.next()) {
                for (int i = 0; i < values.size(); ++i) {
                    values[i] = q.isNull(i) ? QVariant() : q.value(i);
                    if (bytesAt[i] >= 0 && values[i].typeId() == QMetaType::QString && !values[i].toString().isEmpty())
                        values[i] = storedText(q.value(bytesAt[i]).toByteArray(), it.key(), taken->at(i));
                }
                into.row(values);
            }
            if (q.lastError().isValid()) refuse(kDamaged, q.lastError().text());
        }
        into.end();
    }
}

// ---- PostgreSQL dumps -------------------------------------------------

// A PostgreSQL client tool that reads the dump and writes to its output (it
// connects to nothing): each line of its output, without its end, goes to
// `line`. A tool that fails refuses the copy as damaged; when `line` throws,
// the tool is stopped.
void readTool(const QString& tool, const QStringList& args, const std::function<void(const QByteArray&)>& line)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) refuse(QStringLiteral("找不到程序 %1（PostgreSQL 客户端）。").arg(tool));
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted()) refuse(QStringLiteral("程序 %1 无法启动。").arg(tool), p.errorString());
    p.closeWriteChannel();
    auto stop = qScopeGuard([&p] {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();
        p.waitForFinished(-1);
    });
    auto take = [&](QByteArray l) {
        if (l.endsWith('\n')) l.chop(1);
        line(l);
    };
    for (;;) {
        while (p.canReadLine()) take(p.readLine());
        if (!p.waitForReadyRead(-1)) break; // ended: its last output below
    }
    p.waitForFinished(-1);
    while (p.canReadLine()) take(p.readLine());
    if (const QByteArray rest = p.readAllStandardOutput(); !rest.isEmpty()) take(rest);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) refuse(kDamaged, err);
}

// The identifiers of a name as a dump writes them ("a.b", "a"."b c", or a
// column list "x, "y z""): each plain or between double quotes (a quote
// inside doubled). Nothing when the text is not such a list.
std::optional<QStringList> identifiers(QStringView text, QChar separator)
{
    QStringList out;
    qsizetype i = 0;
    for (;;) {
        while (i < text.size() && text[i] == u' ') ++i;
        QString id;
        if (i < text.size() && text[i] == u'"') {
            for (++i;; ++i) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        id += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                id += text[i];
            }
        } else {
            while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_' || text[i] == u'$')) id += text[i++];
            if (id.isEmpty()) return std::nullopt;
        }
        out << id;
        while (i < text.size() && text[i] == u' ') ++i;
        if (i == text.size()) return out;
        if (text[i] != separator) return std::nullopt;
        ++i;
    }
}

// A field of a COPY row as its text form writes it, its escapes undone.
QByteArray unescaped(const QByteArray& f)
{
    if (!f.contains('\\')) return f;
    QByteArray out;
    out.reserve(f.size());
    auto digit = [](char c, int base) {
        if (c >= '0' && c <= '9' && c - '0' < base) return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] != '\\' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        const char c = f[++i];
        switch (c) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            int v = 0, n = 0;
            while (n < 2 && i + 1 < f.size() && digit(f[i + 1], 16) >= 0) v = v * 16 + digit(f[++i], 16), ++n;
            out += n ? char(v) : 'x';
            break;
        }
        default:
            if (digit(c, 8) >= 0) {
                int v = digit(c, 8), n = 1;
                while (n < 3 && i + 1 < f.size() && digit(f[i + 1], 8) >= 0) v = v * 8 + digit(f[++i], 8), ++n;
                out += char(v);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// A field as the column's type reads it: a number column a whole number
// written in digits, a picture bytes written in hex; what does not read so
// stays a text, which the column then refuses.
QVariant fieldValue(Schema::Type type, const QByteArray& raw)
{
    if (raw == "\\N") return QVariant();
    const QByteArray bytes = unescaped(raw);
    switch (type) {
    case Schema::Type::Integer:
    case Schema::Type::Decimal:
    case Schema::Type::Bool:
    case Schema::Type::Identity: {
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,19}$"));
        bool ok = false;
        const qlonglong n = bytes.toLongLong(&ok);
        if (ok && digits.match(QString::fromLatin1(bytes)).hasMatch()) return n;
        break;
    }
    case Schema::Type::Blob:
        if (bytes.startsWith("\\x") && bytes.size() % 2 == 0) {
            const QByteArray hex = bytes.mid(2);
            bool hexOnly = true;
            for (char c : hex) hexOnly = hexOnly && std::isxdigit(static_cast<unsigned char>(c));
            if (hexOnly) return QByteArray::fromHex(hex);
        }
        break;
    default:
        break;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    if (utf8.hasError()) refuse(kDamaged, QStringLiteral("不是 UTF-8 的文字"));
    return text;
}

// The table of contents of a dump of the program's tables holds these kinds
// of entry and no other: no function, trigger, view, rule, policy,
// extension or foreign table.
const QStringList& plainKinds()
{
    // Longer kinds first: "TABLE DATA" is not a "TABLE".
    static const QStringList kinds{
        QStringLiteral("TABLE DATA"), QStringLiteral("TABLE"),    QStringLiteral("SEQUENCE SET"),
        QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE"), QStringLiteral("INDEX"),
        QStringLiteral("CONSTRAINT"), QStringLiteral("DEFAULT"), QStringLiteral("SCHEMA"),
        QStringLiteral("COMMENT"), QStringLiteral("ACL"),
    };
    return kinds;
}

class DumpCopy {
public:
    // The file by its whole path: no name is ever read as an option.
    explicit DumpCopy(const QString& file) : m_file(QFileInfo(file).absoluteFilePath()) {}
    Shape inspect();
    void read(Loader& into);

private:
    // The rows of the dump's COPY blocks (those of `only` tables when it is
    // given), read as data: begin gives a table and its columns and says
    // whether its rows are wanted, each row goes to row, end closes it.
    struct Blocks {
        std::function<bool(const QString& table, const QStringList& columns)> begin;
        std::function<void(const QList<QByteArray>& fields)> row;
        std::function<void()> end;
    };
    void readBlocks(const QStringList& only, const Blocks& blocks);

    QString m_file;
    QString m_schema; // the schema of the dump's tables
};

// A dump pg_restore reads (its custom or tar archive) and not another form
// of pg_dump's output, which would otherwise be refused for what it is not.
void checkDumpForm(const QString& file)
{
    const QFileInfo info(file);
    if (info.isDir()) {
        if (QFileInfo::exists(QDir(file).filePath(QStringLiteral("toc.dat"))))
            refuseForm(QStringLiteral("目录格式（--format=directory）的 PostgreSQL 转储"));
        refuse(kDamaged, QStringLiteral("是一个文件夹"));
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) refuse(kDamaged, f.errorString());
    const QByteArray head = f.read(4096);
    if (head.startsWith("PGDMP") || head.mid(257, 5) == "ustar") return;
    if (head.contains("PostgreSQL database dump"))
        refuseForm(QStringLiteral("纯文本 SQL 格式（--format=plain）的 PostgreSQL 转储"));
}

Shape DumpCopy::inspect()
{
    checkDumpForm(m_file);
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ (.*)$"));
    QSet<QString> tables, data, schemas;
    readTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), m_file}, [&](const QByteArray& raw) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';')) return;
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch()) refuse(kDamaged, line);
        const QString rest = m.captured(1);
        QString kind;
        for (const QString& k : plainKinds())
            if (rest.startsWith(k + u' ')) {
                kind = k;
                break;
            }
        if (kind.isEmpty()) refuse(kCode, rest);
        const QStringList parts = rest.mid(kind.size() + 1).split(u' ');
        if (kind != QLatin1String("TABLE") && kind != QLatin1String("TABLE DATA")) return;
        if (parts.size() != 3) return; // a name with a blank is none of the program's
        schemas.insert(parts[0]);
        (kind == QLatin1String("TABLE") ? tables : data).insert(parts[1]);
    });
    if (schemas.size() > 1) refuse(kForeign, QStringLiteral("多个模式：") + QStringList(schemas.begin(), schemas.end()).join(u','));
    m_schema = schemas.isEmpty() ? QString() : *schemas.begin();
    Shape s;
    s.tables = tables & data;
    if (!s.tables.contains(QStringLiteral("schema_version"))) return s;
    std::optional<qint64> version;
    bool read = false;
    readBlocks({QStringLiteral("schema_version")},
               {[&](const QString&, const QStringList& columns) {
                    if (columns != QStringList{QStringLiteral("version")}) refuse(kForeign, QStringLiteral("schema_version"));
                    read = true;
                    return true;
                },
                [&](const QList<QByteArray>& fields) {
                    const QVariant v = fieldValue(Schema::Type::Integer, fields[0]);
                    const std::optional<qint64> n = wholeNumber(v);
                    if (!n || *n < 0 || *n > 1000000) refuse(kForeign, QStringLiteral("schema_version：") + shown(v));
                    version = std::max(version.value_or(0), *n);
                },
                [] {}});
    if (!read) refuse(kForeign, QStringLiteral("缺少：schema_version"));
    s.version = int(version.value_or(0));
    return s;
}

void DumpCopy::readBlocks(const QStringList& only, const Blocks& blocks)
{
    static const QRegularExpression copy(QStringLiteral("^COPY (.+) \\((.*)\\) FROM stdin;$"));
    static const QRegularExpression encoding(QStringLiteral("^SET client_encoding = '(.*)';$"));
    QStringList args{QStringLiteral("--data-only"), QStringLiteral("--file=-")};
    for (const QString& t : only) args << QStringLiteral("--table=") + t;
    args << m_file;
    enum class State { Outside, Taken, Skipped } state = State::Outside;
    int width = 0;
    readTool(QStringLiteral("pg_restore"), args, [&](const QByteArray& line) {
        if (state != State::Outside) {
            if (line == "\\.") {
                if (state == State::Taken) blocks.end();
                state = State::Outside;
                return;
            }
            if (state == State::Skipped) return;
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != width) refuse(kDamaged, QString::fromUtf8(line.left(80)));
            blocks.row(fields);
            return;
        }
        const QString text = QString::fromUtf8(line);
        if (const QRegularExpressionMatch e = encoding.match(text); e.hasMatch() && e.captured(1) != QLatin1String("UTF8"))
            refuseForm(QStringLiteral("文字编码为 %1 的 PostgreSQL 转储").arg(e.captured(1)));
        if (text.startsWith(QLatin1String("INSERT INTO ")))
            refuseForm(QStringLiteral("数据以 INSERT 语句写出（--inserts）的 PostgreSQL 转储"));
        if (!text.startsWith(QLatin1String("COPY ")) || !text.endsWith(QLatin1String(" FROM stdin;"))) return;
        state = State::Skipped;
        const QRegularExpressionMatch m = copy.match(text);
        if (!m.hasMatch()) return;
        const auto name = identifiers(m.capturedView(1), u'.');
        const auto columns = identifiers(m.capturedView(2), u',');
        if (!name || !columns || name->size() != 2 || name->first() != m_schema) return;
        if (!only.isEmpty() && !only.contains(name->last())) return;
        width = int(columns->size());
        if (blocks.begin(name->last(), *columns)) state = State::Taken;
    });
    if (state != State::Outside) refuse(kDamaged, QStringLiteral("数据不完整"));
}

void DumpCopy::read(Loader& into)
{
    QList<int> at; // the place in the dump's row of each column taken
    readBlocks({}, {[&](const QString& table, const QStringList& columns) {
                        const std::optional<QStringList> taken = into.begin(table, columns);
                        if (!taken) return false;
                        at.clear();
                        for (const QString& c : *taken) at << int(columns.indexOf(c));
                        return true;
                    },
                    [&](const QList<QByteArray>& fields) {
                        if (at.isEmpty()) return;
                        QVariantList values;
                        values.reserve(at.size());
                        for (int i = 0; i < at.size(); ++i) values << fieldValue(into.typeOf(i), fields[at[i]]);
                        into.row(values);
                    },
                    [&] { into.end(); }});
}

bool isSqlite(const DbConfig& c) { return c.engine == DbConfig::Engine::SQLite; }

Backup::Outcome refused(const Refusal& r) { return {false, r.reason, r.detail}; }

} // namespace

Backup::Outcome check(const DbConfig& config, const QString& file)
{
    try {
        if (isSqlite(config)) {
            SqliteCopy copy(file);
            checkShape(copy.inspect(true));
        } else {
            checkShape(DumpCopy(file).inspect());
        }
    } catch (const Refusal& r) {
        return refused(r);
    } catch (const DbError& e) {
        return {false, kDamaged, e.message()};
    }
    return {true, {}, {}};
}

Backup::Outcome verify(QSqlDatabase db, const DbConfig& config, const QString& file)
{
    Faults faults;
    bool valuesRefused = false;
    try {
        if (isSqlite(config)) {
            SqliteCopy copy(file);
            const Shape shape = copy.inspect(true);
            checkShape(shape);
            Loader checker(copy.connection(), shape.version, Loader::Mode::CheckOnly);
            copy.read(checker);
            faults = checker.faults();
            valuesRefused = !faults.isEmpty();
            checkWhole(copy.connection(), faults);
        } else {
            DumpCopy dump(file);
            const Shape shape = dump.inspect();
            checkShape(shape);
            Loader checker(db, shape.version, Loader::Mode::CheckOnly);
            dump.read(checker);
            faults = checker.faults();
            valuesRefused = !faults.isEmpty();
            checkWhole(db, faults); // in the snapshot the dump was made of
        }
    } catch (const Refusal& r) {
        return refused(r);
    } catch (const DbError& e) {
        return {false, kDamaged, e.message()};
    }
    if (!faults.isEmpty()) return {false, valuesRefused ? kBadValue : kRefusedRows, faults.text()};
    return {true, {}, {}};
}

Faults storedValuesOutsideDomains(QSqlDatabase db)
{
    const QString catalogue = Dialect::isPostgres(db)
        ? QStringLiteral("select tablename from pg_tables where schemaname = current_schema() order by 1")
        : QStringLiteral("select name from sqlite_master where type = 'table' order by 1");
    Loader checker(db, Schema::currentVersion(), Loader::Mode::CheckOnly);
    for (const QVariantList& t : Sql::rows(db, catalogue)) {
        const QString table = t[0].toString();
        std::optional<Schema::Table> def;
        if (const Schema::Table* known = Schema::find(table); known && known->name == table) def = *known;
        else def = schema::yearlyTable(table);
        if (!def) continue;
        // The key, to name a row, and the columns a domain limits.
        const QStringList have = Dialect::tableColumns(db, table);
        QStringList look;
        for (const Schema::Column& c : def->columns)
            if (have.contains(c.name) && (def->key.contains(c.name) || c.domain.longest > 0 || c.domain.limitsNumbers()))
                look << c.name;
        if (look.size() == def->key.size()) continue;
        std::optional<QStringList> taken;
        try {
            taken = checker.begin(table, look, false);
        } catch (const Refusal&) {
            continue;
        }
        if (!taken || taken->isEmpty()) continue;
        QStringList quoted;
        for (const QString& c : *taken) quoted << Sql::quoted(c);
        QList<bool> number;
        for (int i = 0; i < taken->size(); ++i)
            number << (checker.typeOf(i) != Schema::Type::Text && checker.typeOf(i) != Schema::Type::DateTime
                       && checker.typeOf(i) != Schema::Type::Blob);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select %1 from %2").arg(quoted.join(u','), Sql::quoted(table))))
            throw DbError(q.lastError().text());
        QVariantList values(taken->size());
        while (q.next()) {
            for (int i = 0; i < values.size(); ++i) {
                values[i] = q.isNull(i) ? QVariant() : q.value(i);
                // The driver may hand a whole number over in a type of its
                // own (its digits, a decimal): the database's columns hold
                // whole numbers, read as such.
                const int type = values[i].typeId();
                if (number[i] && !values[i].isNull() && type != QMetaType::LongLong && type != QMetaType::Int
                    && type != QMetaType::Double) {
                    bool ok = false;
                    const qlonglong n = values[i].toString().toLongLong(&ok);
                    if (ok) values[i] = n;
                }
            }
            checker.row(values);
        }
        checker.end();
    }
    return checker.faults();
}

Backup::Outcome checkIntact(const DbConfig& config, const QString& file)
{
    try {
        if (isSqlite(config)) {
            SqliteCopy copy(file);
            QString verdict;
            if (!copy.readable(&verdict)) refuse(kDamaged, verdict);
        } else {
            readTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), QFileInfo(file).absoluteFilePath()},
                     [](const QByteArray&) {});
        }
    } catch (const Refusal& r) {
        return refused(r);
    }
    return {true, {}, {}};
}

Backup::Outcome load(QSqlDatabase db, const DbConfig& config, const QString& file)
{
    auto forget = qScopeGuard([db] { Sql::forget(db.connectionName()); });
    try {
        std::unique_ptr<SqliteCopy> sqlite;
        std::unique_ptr<DumpCopy> dump;
        Shape shape;
        if (isSqlite(config)) {
            sqlite = std::make_unique<SqliteCopy>(file);
            shape = sqlite->inspect(false); // its pages were checked before the safety copy
        } else {
            dump = std::make_unique<DumpCopy>(file);
            shape = dump->inspect();
        }
        checkShape(shape);
        Transaction tx(db);
        PeriodGuard::holdExclusive(db);
        Loader loader(db, shape.version);
        loader.clear();
        if (sqlite) sqlite->read(loader);
        else dump->read(loader);
        loader.finish(file);
        tx.commit();
    } catch (const Refusal& r) {
        return refused(r);
    } catch (const DbError& e) {
        return {false, QStringLiteral("数据恢复失败，数据保持原样。"), e.message()};
    }
    return {true, {}, {}};
}

}
