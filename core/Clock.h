#pragma once
// The one source of "now" and "today" for the whole program. Tests fix it.
#include <QDateTime>
#include <QSqlDatabase>

namespace Clock {
QDateTime now();
QDate today();
// From now on now() returns this moment, advancing with real time when
// `running` is true.
void set(const QDateTime& moment, bool running = false);
void reset();

// The day money is counted to (the overdue days of a late fee). On
// PostgreSQL it is the database server's date, read on `db`: every
// workstation counts to the same day whatever its own clock says, and read
// inside a write's transaction it is the day that transaction began, the
// same for every step of it. On SQLite, whose file lies on this machine,
// it is today().
QDate moneyToday(QSqlDatabase db);
// Tests: the date the database server gives moneyToday from now on, as if
// its clock said so (an invalid date: the server's own date again). The
// workstation's clock (set) is not touched, nor is SQLite's day.
void setServerToday(const QDate& day);
}

// The weekday's character: 0 "天" (Sunday), 1 "一" … 6 "六"; any other index "".
QString ChineseWeekdayName(int day);
