// Showing that something did not happen, without sleeping a fixed time.
#pragma once

#include <QTimer>
#include <QtTest>

#include <chrono>

namespace lumarc::test {

// Waits until a timer of `interval`, started now, has fired `turns` times.
// Qt hands out expired timers in the order they expire, so by then every
// precise timer of the same or a shorter interval that was running now has
// fired at least turns - 1 times, however slow the machine: what such a timer
// would have done is done. False only when the event loop did not get that
// far within `limitMs`.
inline bool TimersHadTurns(std::chrono::milliseconds interval, int turns, int limitMs = 10000)
{
    QTimer witness;
    witness.setTimerType(Qt::PreciseTimer);
    witness.setInterval(interval);
    int fired = 0;
    QObject::connect(&witness, &QTimer::timeout, [&fired] { ++fired; });
    witness.start();
    return QTest::qWaitFor([&fired, turns] { return fired >= turns; }, limitMs);
}

} // namespace lumarc::test
