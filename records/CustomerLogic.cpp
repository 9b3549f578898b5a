#include "CustomerLogic.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "RecordNumbers.h"
#include "Schema.h"
#include <QSqlQuery>

QString NextCustomerNumber(QSqlDatabase db, const QString& districtCode)
{
    return Records::nextCode(db, {Customer::kTable, Customer::kClosed}, Customer::kNumber, districtCode,
                             OrgCode::kCustomerDigits);
}

bool LockDistrictForCustomers(QSqlDatabase db, const QString& districtCode)
{
    return Sql::row(db, QStringLiteral("select 变压器编号 from zd_tq_byq where 变压器编号 = ?%1").arg(Dialect::forUpdate(db)),
                    {districtCode})
        .has_value();
}

QString CreateCustomer(QSqlDatabase db, const QString& districtCode)
{
    Transaction tx(db);
    if (!LockDistrictForCustomers(db, districtCode)) throw SaveRefused(Customer::kDistrictGone);
    const QString number = NextCustomerNumber(db, districtCode);

    QVariant area;
    QSqlQuery a = Sql::run(db, QStringLiteral("select 片区编号 from zd_pq order by 片区编号"));
    if (a.next()) area = a.value(0);
    Sql::close(a);

    QVariant districtMeter;
    const auto meters = OrgCode::startsWith(Sql::quoted(QStringLiteral("台区电表编号")), districtCode);
    QSqlQuery m = Sql::run(db,
                           QStringLiteral("select 台区电表编号 from zd_tq_db where %1 order by 台区电表编号").arg(meters.sql),
                           meters.binds);
    if (m.next()) districtMeter = m.value(0);
    Sql::close(m);

    Sql::exec(db,
              QStringLiteral("insert into yh_jbxx_yh (用户编号,用户名称,台区编号,自编号,供电电压,计量方式,计费方式,"
                             "行业类型,开征方式,变损分摊,抄表序号,用户性质,开户日期,台区电表编号,预交费余额,欠费) "
                             "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,0)"),
              {number, Customer::kNewName, districtCode, area, Customer::kDefaultVoltage, Customer::kDefaultMetering,
               Customer::kDefaultCharging, Customer::kDefaultIndustry, Customer::kDefaultLevy,
               Customer::kDefaultLossSharing, Customer::kDefaultRoutePosition, Customer::kDefaultNature,
               Clock::today().toString(QStringLiteral("yyyy-MM-dd")), districtMeter});
    tx.commit();
    return number;
}

bool DiscardNewCustomer(QSqlDatabase db, const QString& customerNumber)
{
    Transaction tx(db);
    const auto meters = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), customerNumber);
    if (Sql::exists(db, QStringLiteral("select 1 from yh_jbxx_db where ") + meters.sql, meters.binds)) return false;
    const int n = Sql::exec(db, QStringLiteral("delete from yh_jbxx_yh where 用户编号=?"), {customerNumber});
    tx.commit();
    return n > 0;
}

void LinkApplication(QSqlDatabase db, const QString& applicationNo, const QString& customerNumber)
{
    // Only a pending application is linked: one that another workstation made
    // a customer from meanwhile keeps its customer.
    const int n = Sql::exec(
        db, QStringLiteral("update yk_yhsq set 用户编号=? where 申请编号=? and rtrim(coalesce(用户编号,''))=''"),
        {customerNumber, applicationNo});
    if (n == 0) throw DbError(QStringLiteral("申请编号") + applicationNo + QStringLiteral("不存在或已建立用户档案"));
}

QString ArchiveCopyStatement(const QString& table, const QString& archive, const QString& keyColumn,
                             const QStringList& extraColumns)
{
    const Schema::Table* from = Schema::find(table);
    const Schema::Table* to = Schema::find(archive);
    if (!from || !to) throw DbError(QStringLiteral("没有表") + (from ? archive : table));
    QStringList cols;
    for (const Schema::Column& c : from->columns)
        if (to->column(c.name)) cols << Sql::quoted(c.name);
    QStringList into = cols, values = cols;
    for (const QString& e : extraColumns) {
        into << Sql::quoted(e);
        values << QStringLiteral("?");
    }
    return QStringLiteral("insert into %1 (%2) select %3 from %4 where %5=?")
        .arg(archive, into.join(u','), values.join(u','), table, Sql::quoted(keyColumn));
}

void CopyRowToArchive(QSqlDatabase db, const QString& table, const QString& archive, const QString& keyColumn,
                      const QString& key)
{
    Sql::exec(db, ArchiveCopyStatement(table, archive, keyColumn), {key});
}

QList<StationEntry> StationOffices(QSqlDatabase db)
{
    QList<StationEntry> out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 营业站编号, 营业站名称 from zd_yyz order by 营业站编号"));
    while (q.next()) out << StationEntry{q.value(0).toString(), q.value(1).toString().trimmed(), QStringLiteral("yyz")};
    return out;
}

QList<StationEntry> StationDistricts(QSqlDatabase db, const QString& officeCode)
{
    QList<StationEntry> out;
    const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("变压器编号")), officeCode);
    QSqlQuery q = Sql::run(
        db, QStringLiteral("select 变压器编号, 变压器名称, 变压器类型 from zd_tq_byq where %1 order by 变压器编号").arg(c.sql),
        c.binds);
    while (q.next()) {
        const bool dedicated = q.value(2).toString().trimmed() == QLatin1String("03");
        out << StationEntry{q.value(0).toString(), q.value(1).toString().trimmed(),
                            dedicated ? QStringLiteral("zb") : QStringLiteral("gb")};
    }
    return out;
}

QList<StationEntry> CustomersOfDistrict(QSqlDatabase db, const QString& districtCode)
{
    QList<StationEntry> out;
    const auto c = OrgCode::startsWith(Sql::quoted(Customer::kNumber), districtCode);
    QSqlQuery q = Sql::run(
        db, QStringLiteral("select 用户编号, 用户名称 from yh_jbxx_yh where %1 order by 抄表序号, 用户编号").arg(c.sql),
        c.binds);
    while (q.next()) out << StationEntry{q.value(0).toString(), q.value(1).toString().trimmed(), QStringLiteral("yh")};
    return out;
}

QString containsPattern(const QString& text)
{
    QString escaped;
    for (QChar ch : text) {
        if (ch == u'%' || ch == u'_' || ch == u'\\') escaped += u'\\';
        escaped += ch;
    }
    return u'%' + escaped + u'%';
}

std::optional<QStringList> FindCustomers(QSqlDatabase db, const QString& shortNumber, const QString& name)
{
    const QString n = name.trimmed();
    const QString s = shortNumber.trimmed();
    QSqlQuery q;
    if (!n.isEmpty())
        q = Sql::run(db, QStringLiteral("select 用户编号 from yh_jbxx_yh where 用户名称 like ? escape '\\' order by 用户编号"),
                     {containsPattern(n)});
    else if (!s.isEmpty()) {
        const auto c = OrgCode::shortCustomerIs(Sql::quoted(QStringLiteral("用户编号")), s);
        q = Sql::run(db, QStringLiteral("select 用户编号 from yh_jbxx_yh where %1 order by 用户编号").arg(c.sql), c.binds);
    }
    else
        return std::nullopt;
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
}
