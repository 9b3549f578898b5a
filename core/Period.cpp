/*
 * Holds a year and month that are either both valid or both 0. Parsing and stepping end in the
 * checking constructor, so a step out of the range 1 to 9999 yields an invalid period instead of a
 * wrong one. The text functions return an empty string for an invalid period. Comparison goes by
 * year, then month, which puts an invalid period before all valid ones.
 */
#include "Period.h"
#include <QRegularExpression>

Period::Period(int year, int month)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12) return;
    m_year = year;
    m_month = month;
}

Period Period::fromText(const QString& text)
{
    // The pattern checks only the shape: "202413" matches, and the constructor then refuses month
    // 13.
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})(\\d{2})$"));
    const auto m = shape.match(text.trimmed());
    if (!m.hasMatch()) return {};
    return Period(m.captured(1).toInt(), m.captured(2).toInt());
}

int Period::leadingYear(const QString& text)
{
    static const QRegularExpression year(QStringLiteral("^(\\d{4})"));
    const auto m = year.match(text.trimmed());
    // Only the start matters: "2024-03-01" and "202403" both give 2024.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString Period::text() const { return isValid() ? yearText() + monthText() : QString(); }

QString Period::yearText() const
{
    return isValid() ? QStringLiteral("%1").arg(m_year, 4, 10, QLatin1Char(u'0')) : QString();
}

QString Period::monthText() const
{
    return isValid() ? QStringLiteral("%1").arg(m_month, 2, 10, QLatin1Char(u'0')) : QString();
}

QString Period::caption() const
{
    return isValid() ? yearText() + QStringLiteral("年") + monthText() + QStringLiteral("月") : QString();
}

Period Period::previous() const
{
    if (!isValid()) return {};
    // January steps to December of the year before; from January of year 1 this gives year 0 and
    // so no period.
    return m_month == 1 ? Period(m_year - 1, 12) : Period(m_year, m_month - 1);
}

Period Period::next() const
{
    if (!isValid()) return {};
    return m_month == 12 ? Period(m_year + 1, 1) : Period(m_year, m_month + 1);
}

Period Period::sameMonthLastYear() const { return isValid() ? Period(m_year - 1, m_month) : Period(); }

// Integer division drops the remainder: for May (5-1)/3*3 is 3, so the quarter runs from month 4
// to month 6.
Period Period::firstOfQuarter() const { return isValid() ? Period(m_year, (m_month - 1) / 3 * 3 + 1) : Period(); }

Period Period::lastOfQuarter() const { return isValid() ? Period(m_year, (m_month - 1) / 3 * 3 + 3) : Period(); }

QDate Period::day(int d) const { return isValid() ? QDate(m_year, m_month, d) : QDate(); }
