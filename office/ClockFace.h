#pragma once
// The lines of the accessory panel's clock, in the face's own coordinates:
// x from −1 (left) to 1 (right), y from −1 (top) to 1 (bottom), the centre
// at (0, 0). Angles count from 3 o'clock, clockwise.
#include <QLineF>
#include <QList>
#include <QTime>

namespace ClockFace {
// Element 0 the hour hand (length 0.5), 1 to 12 the hour marks (element i
// at i·π/6, from radius 0.9 to 1), 13 the minute hand (0.7), 14 the second
// hand (0.8).
inline constexpr int kHourHand = 0;
inline constexpr int kMinuteHand = 13;
inline constexpr int kSecondHand = 14;
inline constexpr int kElements = 15;

// The fifteen lines at time `t`.
QList<QLineF> lines(const QTime& t);
}
