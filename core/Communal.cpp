/*
 * Small helpers over the database, the prompt and INI files, each reducing its result to one plain
 * value with a fixed fallback, except that a failing statement in GetScalar still throws.
 */
#include "Communal.h"
#include "DbErrors.h"
#include "Ini.h"
#include "Prompt.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QSqlQuery>

QVariant GetScalar(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = Sql::run(db, statement, binds);
    if (!q.next()) return QVariant(0);
    QVariant v = q.value(0);
    // An aggregate such as sum() over no rows still yields one row holding null, so the missing
    // row and the null are tested separately.
    if (v.isNull()) return QVariant(0);
    return v;
}

QVariant GetScalar(const QString& statement, const QVariantList& binds)
{
    return GetScalar(Sql::db(), statement, binds);
}

bool ConfirmDelete()
{
    return Prompt::show(QStringLiteral("确定要删除？ Y/N"), QStringLiteral("提示"), Prompt::Icon::Question,
                        Prompt::Buttons::YesNo)
        == Prompt::Answer::Yes;
}

QString GetSupplyOfficeName()
{
    // Only a caption is lost when the name cannot be read: logged, not shown.
    return DbErrors::orDefault(QStringLiteral("读取供电所名称"), QString(), [] { return readSupplyOffice(Sql::db()).name; });
}

QString ReadIniString(const QString& section, const QString& key, int size, const QString& path)
{
    auto v = Ini::read(path, section, key);
    if (!v) return QStringLiteral("null");
    // One place is held back from the size: 50 keeps at most 49 characters, and 0 or 1 keeps none.
    return v->left(qMax(0, size - 1));
}

QString WorkstationName()
{
    return ReadIniString(QStringLiteral("SERVER"), QStringLiteral("NAME"), 50,
                         Paths::inProgramFolder(QStringLiteral("system.ini")));
}

QString ChineseWeekdayName(int day)
{
    static const QString names[] = {QStringLiteral("天"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
    return day >= 0 && day < 7 ? names[day] : QString();
}
