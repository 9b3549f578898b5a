#include "NumberText.h"

namespace NumberText {

QString general(Decimal v)
{
    return v.toString();
}

QString generalOrEmpty(Decimal v)
{
    return v.isZero() ? QString() : v.toString();
}

QString twoDecimals(Decimal v)
{
    return v.toFixed(2);
}

QString pointTwoDecimals(Decimal v)
{
    QString text = v.toFixed(2);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}

QString yearMonth(const QDate& d)
{
    return d.isValid() ? QStringLiteral("%1年%2月").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'))
                       : QString();
}

QString yearMonthDay(const QDate& d)
{
    return d.isValid() ? yearMonth(d) + QStringLiteral("%1日").arg(d.day(), 2, 10, QLatin1Char('0')) : QString();
}

QString periodText(const QString& period)
{
    if (period.size() != 6)
        return period;
    bool ok = false;
    const int year = period.left(4).toInt(&ok);
    if (!ok)
        return period;
    const int month = period.mid(4).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return period;
    return yearMonth(QDate(year, month, 1));
}

std::optional<Decimal> percent(Decimal part, Decimal whole, int places)
{
    if (whole.isZero())
        return std::nullopt;
    return (part * Decimal(100) / whole).round(places);
}

}
