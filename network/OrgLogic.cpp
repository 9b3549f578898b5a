#include "OrgLogic.h"
#include "DbErrors.h"
#include "Dialect.h"

namespace {
const QString kOffices = QStringLiteral("zd_yyz");
const QString kLines = QStringLiteral("zd_xl");
const QString kLineMeters = QStringLiteral("zd_xl_db");
const QString kDistricts = QStringLiteral("zd_tq_byq");
const QString kDistrictMeters = QStringLiteral("zd_tq_db");
const QString kOfficeCode = QStringLiteral("营业站编号");
const QString kLineCode = QStringLiteral("线路编号");
const QString kLineMeterCode = QStringLiteral("线路电表编号");
const QString kDistrictCode = QStringLiteral("变压器编号");
const QString kDistrictMeterCode = QStringLiteral("台区电表编号");
} // namespace

namespace OrgLogic {

using namespace OrgCode;

QString NextOfficeCode(QSqlDatabase db) { return Numbering::next(db, kOffices, kOfficeCode, {}, kOfficeWidth); }

QString ClaimOfficeCode(QSqlDatabase db, const QString& proposed)
{
    return Numbering::claim(db, kOffices, kOfficeCode, {}, kOfficeWidth, proposed);
}

QString NextLineCode(QSqlDatabase db) { return Numbering::next(db, kLines, kLineCode, {}, kLineWidth); }

QString ClaimLineCode(QSqlDatabase db, const QString& proposed)
{
    return Numbering::claim(db, kLines, kLineCode, {}, kLineWidth, proposed);
}

QString LineMeterCode(const QString& lineCode) { return lineCode + QLatin1Char('1'); }

QString NextDistrictCode(QSqlDatabase db, const QString& officeCode)
{
    return Numbering::next(db, kDistricts, kDistrictCode, officeCode, kDistrictDigits);
}

QString ClaimDistrictCode(QSqlDatabase db, const QString& proposed)
{
    return Numbering::claim(db, kDistricts, kDistrictCode, officeOf(proposed), kDistrictDigits, proposed);
}

QString NextDistrictMeterCode(QSqlDatabase db, const QString& districtCode)
{
    return Numbering::next(db, kDistrictMeters, kDistrictMeterCode, districtCode, kDistrictMeterDigits);
}

QString ClaimDistrictMeterCode(QSqlDatabase db, const QString& proposed)
{
    return Numbering::claim(db, kDistrictMeters, kDistrictMeterCode, districtOf(proposed), kDistrictMeterDigits,
                            proposed);
}

QString FirstDistrictMeterCode(const QString& districtCode) { return districtCode + QLatin1Char('1'); }

QString MeterCodeForDistrict(const QString& meterCode, const QString& districtCode)
{
    return districtCode + ownDigits(meterCode, kDistrictWidth);
}

QString TotalMeterName(const QString& name) { return name + QStringLiteral("总表"); }

namespace {
// "select … where <code column starts with prefix> <rest>" with its binds.
QString under(const QString& head, const QString& quotedColumn, const QString& prefix, const QString& rest,
              QVariantList& binds)
{
    const Condition c = startsWith(quotedColumn, prefix);
    binds = c.binds;
    return head + QStringLiteral(" where ") + c.sql + rest;
}
}

bool OfficeHasDistricts(QSqlDatabase db, const QString& officeCode)
{
    QVariantList binds;
    const QString sql = under(QStringLiteral("select 1 from zd_tq_byq"), Sql::quoted(kDistrictCode), officeCode, {}, binds);
    return Sql::exists(db, sql, binds);
}

bool LineHasDistricts(QSqlDatabase db, const QString& lineCode)
{
    return Sql::exists(db, QStringLiteral("select 1 from zd_tq_byq where 线路编号=?"), {lineCode});
}

bool DistrictHasCustomers(QSqlDatabase db, const QString& districtCode)
{
    QVariantList binds;
    const QString sql = under(QStringLiteral("select 1 from yh_jbxx_yh"), Sql::quoted(QStringLiteral("用户编号")), districtCode, {}, binds);
    return Sql::exists(db, sql, binds);
}

bool AreaHasCustomers(QSqlDatabase db, const QString& areaCode)
{
    return Sql::exists(db, QStringLiteral("select 1 from yh_jbxx_yh where 自编号=?"), {areaCode});
}

void DeleteLine(QSqlDatabase db, const QString& lineCode)
{
    Transaction tx(db);
    QVariantList binds;
    Sql::exec(db, under(QStringLiteral("delete from zd_xl_db"), Sql::quoted(kLineMeterCode), lineCode, {}, binds), binds);
    Sql::exec(db, QStringLiteral("delete from zd_xl where 线路编号=?"), {lineCode});
    tx.commit();
}

void DeleteDistrict(QSqlDatabase db, const QString& districtCode)
{
    Transaction tx(db);
    // The district's row first: a customer being created in it or moved into
    // it holds that row, so the check below sees it once it is stored, and
    // no customer comes in between the check and the delete.
    Sql::rows(db, QStringLiteral("select 变压器编号 from zd_tq_byq where 变压器编号=?%1").arg(Dialect::forUpdate(db)),
              {districtCode});
    if (DistrictHasCustomers(db, districtCode)) throw SaveRefused(kDistrictInUse);
    QVariantList binds;
    Sql::exec(db, under(QStringLiteral("delete from zd_tq_db"), Sql::quoted(kDistrictMeterCode), districtCode, {}, binds), binds);
    Sql::exec(db, QStringLiteral("delete from zd_tq_byq where 变压器编号=?"), {districtCode});
    tx.commit();
}

void DeleteDistrictMeter(QSqlDatabase db, const QString& meterCode)
{
    Sql::exec(db, QStringLiteral("delete from zd_tq_db where 台区电表编号=?"), {meterCode});
}

QList<CodeName> Offices(QSqlDatabase db)
{
    QList<CodeName> out;
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 营业站编号, 营业站名称 from zd_yyz order by 营业站编号")))
        out << CodeName{r[0].toString(), r[1].toString()};
    return out;
}

QList<CodeName> Lines(QSqlDatabase db)
{
    QList<CodeName> out;
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 线路编号, 线路名称 from zd_xl order by 线路编号")))
        out << CodeName{r[0].toString(), r[1].toString()};
    return out;
}

QList<DistrictEntry> DistrictsOfOffice(QSqlDatabase db, const QString& officeCode)
{
    QList<DistrictEntry> out;
    QVariantList binds;
    const QString sql = under(QStringLiteral("select t.变压器编号, t.变压器名称, x.名称 from zd_tq_byq t "
                                             "left join zd_byqlx x on x.编号 = t.变压器类型"),
                              QStringLiteral("t.") + Sql::quoted(kDistrictCode), officeCode, QStringLiteral(" order by t.变压器编号"),
                              binds);
    const auto rows = Sql::rows(db, sql, binds);
    for (const QVariantList& r : rows) out << DistrictEntry{r[0].toString(), r[1].toString(), r[2].toString()};
    return out;
}

QString LineMetersQuery(const QString& lineCode, QVariantList& binds)
{
    return under(QStringLiteral("select * from zd_xl_db"), Sql::quoted(kLineMeterCode), lineCode, QStringLiteral(" order by 线路电表编号"),
                 binds);
}

QString DistrictMetersQuery(const QString& districtCode, QVariantList& binds)
{
    return under(QStringLiteral("select * from zd_tq_db"), Sql::quoted(kDistrictMeterCode), districtCode,
                 QStringLiteral(" order by 台区电表编号"), binds);
}

QString DistrictPicture(const QString& typeName)
{
    return typeName.trimmed() == QStringLiteral("专用变") ? QStringLiteral("zb") : QStringLiteral("gb");
}

QString TransformerTypeName(QSqlDatabase db, const QString& typeCode)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 名称 from zd_byqlx where 编号=?"), {typeCode});
    return q.next() ? q.value(0).toString() : QString();
}

}
