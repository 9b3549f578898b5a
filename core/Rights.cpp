#include "Rights.h"
#include "Decimal.h"
#include "Sql.h"
#include <QSqlQuery>

QString Rights::roleColumn(const QString& role)
{
    static const QList<QPair<QString, QString>> cols = {
        {"g", "管理员"}, {"s", "收费员"}, {"c", "抄表员"}, {"h", "审核员"},
        {"j", "计量员"}, {"b", "报装员"}, {"L", "录入员"},
    };
    for (const auto& p : cols)
        if (p.first == role) return p.second;
    return {};
}

QList<RightsRow> Rights::forRole(QSqlDatabase db, const QString& role)
{
    QList<RightsRow> out;
    const QString col = roleColumn(role);
    if (col.isEmpty()) return out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 菜单代码, 菜单标题, %1 from czyqx order by 菜单编号").arg(Sql::quoted(col)));
    while (q.next()) {
        RightsRow r;
        r.menuCode = q.value(0).toString();
        r.caption = q.value(1).toString().trimmed();
        const QVariant f = q.value(2);
        r.enabled = !f.isNull() && !Decimal::fromVariant(f).isZero();
        out << r;
    }
    return out;
}
