#pragma once
// The one source of "now" and "today" for the whole program, and of the
// timers that follow it. Tests fix it.
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>

namespace Clock {
QDateTime now();
QDate today();
// From now on now() returns this moment, advancing with real time when
// `running` is true.
void set(const QDateTime& moment, bool running = false);
// A clock set standing still moves on by `ms` (a test's seconds passing).
void advance(qint64 ms);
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

// A timer on the program's clock, for what a window does every so often
// (the clock panel's hands, a blinking prompt, a backup's step). On the real
// clock, or one set running, it fires every interval as a QTimer does. On a
// clock set standing still it fires only when the clock is moved on
// (Clock::set, Clock::advance) by at least its interval since it last fired
// or started, and then once, as a timer that the program could not serve
// for a while fires once: a test moves the clock and sees what a timer does,
// without waiting real seconds.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;
    void setInterval(int ms);
    int interval() const { return m_interval; }
    void start();
    void start(int ms);
    void stop();
    bool isActive() const { return m_active; }

    // The clock was set or moved: each timer follows it.
    static void clockChanged();

signals:
    void timeout();

private:
    void follow();
    bool moved();

    QTimer m_timer;
    int m_interval = 0;
    bool m_active = false;
    QDateTime m_last; // when it started or last fired, on a clock standing still
};

// The weekday's character: 0 "天" (Sunday), 1 "一" … 6 "六"; any other index "".
QString ChineseWeekdayName(int day);
