/*
 * Serves the current moment from one static State: the system clock while nothing is fixed,
 * otherwise a fixed moment that stands still or runs on with an elapsed timer. Each change of that
 * moment ends in clockChanged(), which lets every registered ClockTimer start or stop its own
 * QTimer and fire if its interval has passed. The server's date for money is kept apart and is
 * consulted only on PostgreSQL.
 */
#include "Clock.h"
#include "Dialect.h"
#include "Sql.h"
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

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

namespace {
bool standingStill() { return state().fixed && !state().running; }

QList<ClockTimer*>& timers()
{
    static QList<ClockTimer*> t;
    return t;
}
}

void Clock::set(const QDateTime& moment, bool running)
{
    auto& s = state();
    s.fixed = true;
    s.running = running;
    s.moment = moment;
    // Counting restarts from zero here, since now() adds the elapsed time to the moment just
    // stored.
    s.since.start();
    ClockTimer::clockChanged();
}

void Clock::reset()
{
    // The moment and the running flag may stay behind, because both are looked at only while fixed
    // is true.
    state().fixed = false;
    state().serverToday = QDate();
    ClockTimer::clockChanged();
}

QDate Clock::moneyToday(QSqlDatabase db)
{
    if (!Dialect::isPostgres(db)) return today();
    // current_date is the date the transaction began, in the server's zone.
    const QDate fixed = state().serverToday;
    // Without a fixed date the bind is null, so coalesce falls through to the server's own
    // current_date.
    const auto r = Sql::row(db, QStringLiteral("select coalesce(cast(? as date), current_date)"),
                            {fixed.isValid() ? QVariant(fixed.toString(Qt::ISODate)) : QVariant()});
    const QDate day = r ? r->value(0).toDate() : QDate();
    if (!day.isValid()) throw DbError(QStringLiteral("无法读取数据库服务器的日期"));
    return day;
}

void Clock::setServerToday(const QDate& day) { state().serverToday = day; }

void Clock::advance(qint64 ms)
{
    auto& s = state();
    if (!s.fixed || s.running) return;
    s.moment = s.moment.addMSecs(ms);
    ClockTimer::clockChanged();
}

ClockTimer::ClockTimer(QObject* parent) : QObject(parent)
{
    timers() << this;
    connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
}

ClockTimer::~ClockTimer() { timers().removeOne(this); }

void ClockTimer::setInterval(int ms)
{
    m_interval = ms;
    m_timer.setInterval(ms);
}

void ClockTimer::start()
{
    m_active = true;
    m_last = Clock::now();
    follow();
}

void ClockTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void ClockTimer::stop()
{
    m_active = false;
    m_timer.stop();
}

void ClockTimer::follow()
{
    if (m_active && !standingStill()) {
        // Starting an active QTimer would begin its interval anew, so a change of the clock leaves
        // one already ticking alone.
        if (!m_timer.isActive()) m_timer.start();
    } else {
        m_timer.stop();
    }
}

bool ClockTimer::moved()
{
    if (!m_active || !standingStill()) return false;
    const QDateTime now = Clock::now();
    const qint64 passed = m_last.msecsTo(now);
    if (passed < 0) m_last = now; // set back: the interval counts from there
    // With an interval of 1000 and the clock moved on by 5000 ms, this passes once and m_last
    // becomes the new moment; the other four intervals are dropped.
    if (passed < m_interval) return false;
    m_last = now;
    return true;
}

void ClockTimer::clockChanged()
{
    // A timer's receiver may stop it, or close a window and so delete
    // timers: each one is asked while it is still there.
    QList<QPointer<ClockTimer>> all;
    for (ClockTimer* t : timers()) all << t;
    for (const QPointer<ClockTimer>& t : all) {
        if (!t) continue;
        t->follow();
        if (t->moved()) emit t->timeout();
    }
}

QString ChineseWeekdayName(int day)
{
    static const QString names[] = {QStringLiteral("天"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
    return day >= 0 && day < 7 ? names[day] : QString();
}
