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

// The weekday's character: 0 "天" (Sunday), 1 "一" … 6 "六"; any other index "".
QString ChineseWeekdayName(int day);
