#pragma once
// The one source of "now" and "today" for the whole program. Tests fix it.
#include <QDateTime>

namespace Clock {
QDateTime now();
QDate today();
// From now on now() returns this moment, advancing with real time when
// `running` is true.
void set(const QDateTime& moment, bool running = false);
void reset();
}
