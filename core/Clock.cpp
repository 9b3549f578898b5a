#include "Clock.h"
#include <QElapsedTimer>

namespace {
struct State {
    bool fixed = false;
    bool running = false;
    QDateTime moment;
    QElapsedTimer since;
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

void Clock::reset() { state().fixed = false; }

QString ChineseWeekdayName(int day)
{
    static const QString names[] = {QStringLiteral("天"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
    return day >= 0 && day < 7 ? names[day] : QString();
}
