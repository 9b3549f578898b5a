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
