#pragma once
// A billing period: one month of the office's year, written "yyyymm" in the
// tables (营业期, 年月) and in the session. Every reading of such a text goes
// through here, and so does every step to a neighbouring period and every
// caption made of one.
#include <QDate>
#include <QString>
#include <compare>

class Period {
public:
    // Not a period: what a text that is not "yyyymm" reads as.
    Period() = default;
    // Year 1..9999 and month 1..12; anything else is not a period.
    Period(int year, int month);

    // "yyyymm" (surrounding blanks ignored): six digits, month 01..12.
    static Period fromText(const QString& text);
    // The year a date or period text starts with (its first four digits),
    // 0 when it starts otherwise: zd_gds.启用日期 and 营业期 are read so.
    static int leadingYear(const QString& text);

    bool isValid() const { return m_month != 0; }
    int year() const { return m_year; }
    int month() const { return m_month; }

    // "yyyymm", "yyyy" and "mm"; empty when not a period.
    QString text() const;
    QString yearText() const;
    QString monthText() const;
    // "2024年03月"; empty when not a period.
    QString caption() const;

    Period previous() const;
    Period next() const;
    Period sameMonthLastYear() const;
    Period firstOfYear() const { return Period(m_year, 1); }
    Period lastOfYear() const { return Period(m_year, 12); }
    Period firstOfQuarter() const;
    Period lastOfQuarter() const;
    // The given day of the month; an invalid date when there is none.
    QDate day(int d) const;

    friend bool operator==(const Period&, const Period&) = default;
    friend std::strong_ordering operator<=>(const Period&, const Period&) = default;

private:
    int m_year = 0;
    int m_month = 0;
};
