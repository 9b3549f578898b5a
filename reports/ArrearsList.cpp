#include "ArrearsList.h"
#include "Decimal.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace ArrearsList {

namespace {

SheetRows rowsWhere(QSqlDatabase db, const QString& condition, const QVariantList& binds)
{
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 电表编号, 用户名称, 用户地址, 峰平谷, 电费合计, 累计欠费, 记账标志 "
                                          "from yh_dbdf where %1 and (抄算标志 = 2 or 累计欠费 > 0) "
                                          "order by 电表编号, 峰平谷")
                               .arg(condition),
                           binds);
    SheetRows rows;
    while (q.next()) {
        // An amount nobody wrote counts as 0.
        const Decimal month = Decimal::fromStored(q.value(QStringLiteral("电费合计")));
        const Decimal carried = Decimal::fromStored(q.value(QStringLiteral("累计欠费")));
        const bool paid = q.value(QStringLiteral("记账标志")).toInt() != 0;
        rows << QStringList{q.value(QStringLiteral("电表编号")).toString(),
                            q.value(QStringLiteral("用户名称")).toString(),
                            q.value(QStringLiteral("用户地址")).toString(),
                            q.value(QStringLiteral("峰平谷")).toString(),
                            paid ? QStringLiteral("0") : NumberText::general(month),
                            NumberText::general(carried),
                            NumberText::general(paid ? carried : month + carried)};
    }
    return rows;
}

} // namespace

QStringList routes()
{
    QStringList out;
    out.reserve(999);
    for (int i = 1; i <= 999; ++i) out << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    return out;
}

bool isRoute(const QString& route)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{3}$"));
    return shape.match(route).hasMatch() && route != QLatin1String("000");
}

SheetRows districtRows(QSqlDatabase db, const QString& district)
{
    if (district.isEmpty()) return {};
    const OrgCode::Condition c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), district);
    return rowsWhere(db, c.sql, c.binds);
}

SheetRows routeRows(QSqlDatabase db, const QString& route)
{
    if (!isRoute(route)) return {};
    return rowsWhere(db, QStringLiteral("抄表序号 = ?"), {route});
}

}
