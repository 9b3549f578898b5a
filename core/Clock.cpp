#include "Clock.h"
#include "Dialect.h"
#include "Sql.h"
#include <QElapsedTimer>

namespace {
struct State {
    bool fixed = false;
    bool running = false;
    QDateTime moment;
    QElapsedTimer since;
    QDate serverToday; // tests: the server's date as moneyToday reads it
};
State& state()
{
    static State s;
    return s;
}
}

QDateTime Clock::now()
{
    auto& s = state();
    if (!s.fixed) return QDateTime::currentDateTime();
    if (s.running) return s.moment.addMSecs(s.since.elapsed());
    return s.moment;
}

QDate Clock::today() { return now().date(); }

void Clock::set(const QDateTime& moment, bool running)
{
    auto& s = state();
    s.fixed = true;
    s.running = running;
    s.moment = moment;
    s.since.start();
}

void Clock::reset()
{
    state().fixed = false;
    state().serverToday = QDate();
}

QDate Clock::moneyToday(QSqlDatabase db)
{
    if (!Dialect::isPostgres(db)) return today();
    // current_date is the date the transaction began, in the server's zone.
    const QDate fixed = state().serverToday;
    const auto r = Sql::row(db, QStringLiteral("select coalesce(cast(? as date), current_date)"),
                            {fixed.isValid() ? QVariant(fixed.toString(Qt::ISODate)) : QVariant()});
    const QDate day = r ? r->value(0).toDate() : QDate();
    if (!day.isValid()) throw DbError(QStringLiteral("无法读取数据库服务器的日期"));
    return day;
}

void Clock::setServerToday(const QDate& day) { state().serverToday = day; }

QString ChineseWeekdayName(int day)
{
    static const QString names[] = {QStringLiteral("天"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
    return day >= 0 && day < 7 ? names[day] : QString();
}
