/*
 * Turns angles into lines by cosine and sine; the loop fills all elements first, and the three
 * hands then overwrite theirs.
 */
#include "ClockFace.h"
#include <QtMath>

namespace ClockFace {

namespace {
QLineF fromCentre(double angle, double length)
{
    return QLineF(0, 0, length * std::cos(angle), length * std::sin(angle));
}
}

QList<QLineF> lines(const QTime& t)
{
    QList<QLineF> out;
    for (int i = 0; i < kElements; ++i) {
        const double a = i * M_PI / 6;
        out << QLineF(0.9 * std::cos(a), 0.9 * std::sin(a), std::cos(a), std::sin(a));
    }
    const double h = t.hour(), m = t.minute(), s = t.second();
    // 15 hours and 75 minutes turn the 3-o'clock origin to 12 o'clock.
    out[kHourHand] = fromCentre(-0.5236 * (15 - (h + m / 60)), 0.5);
    // At a quarter past, the factor is 60 and the angle about -6.28, a full turn back to 3
    // o'clock.
    out[kMinuteHand] = fromCentre(-0.1047 * (75 - (m + s / 60)), 0.7);
    out[kSecondHand] = fromCentre(-0.1047 * (75 - s), 0.8);
    return out;
}

}
