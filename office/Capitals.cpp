#include "Capitals.h"

namespace {
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Unit of place p (1 = units) at index (p - 1) % 4; a group's last place has none.
const QString kPlaceUnits[4] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
// Word after group k (0 = the units group).
const QString kGroupWords[4] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("兆")};

QString spellYuan(const QString& y)
{
    const int n = y.size();
    QString out;
    for (int i = 0; i < n; ++i) {
        const int p = n - i; // place counted from the units place
        const int d = y[i].digitValue();
        QString c = kDigits[d];
        if (d != 0 || n == 1) {
            c += kPlaceUnits[(p - 1) % 4];
        } else {
            // Zeros: one 零 before the next non-zero digit of the group, none at a group's end.
            const bool nextIsZero = i + 1 < n && y[i + 1] == u'0';
            if (nextIsZero || p % 4 == 1) c.clear();
        }
        if (p % 4 == 1) {
            const int group = p / 4;
            // A group of four zeros loses its word.
            const bool groupAllZero = i >= 3 && y.mid(i - 3, 4) == QLatin1String("0000");
            if (group < 4 && !groupAllZero) c += kGroupWords[group];
        }
        out += c;
    }
    return out;
}
} // namespace

std::optional<QString> AmountInChineseCapitals(Decimal amount)
{
    if (amount.isNegative()) return std::nullopt;
    // Whole 分 first (half to even), then everything from integers.
    const qint64 cents = amount.round(2).stored() / (Decimal::Unit / 100);
    const qint64 yuan = cents / 100;
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);

    QString out = spellYuan(QString::number(yuan)) + QStringLiteral("元");
    if (fen != 0) {
        out += kDigits[jiao];
        if (jiao != 0) out += QStringLiteral("角");
        out += kDigits[fen] + QStringLiteral("分");
    } else if (jiao != 0) {
        out += kDigits[jiao] + QStringLiteral("角整");
    } else {
        out += QStringLiteral("整");
    }
    return out;
}

QString SignedAmountInChineseCapitals(Decimal amount)
{
    if (amount.isNegative()) return QStringLiteral("负") + *AmountInChineseCapitals(-amount);
    return *AmountInChineseCapitals(amount);
}
