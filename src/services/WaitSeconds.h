#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>

// Waits for the given time in a local event loop woken by a timer: the window stays usable and no
// processor time is burned. The wait ends early when stopper emits stopSignal or is destroyed.
// Returns true when the whole time passed. User-interface thread.
template <typename Stopper, typename StopSignal>
bool WaitSeconds(std::chrono::milliseconds time, const Stopper* stopper, StopSignal stopSignal) {
    if (time.count() <= 0)
        return true;
    QEventLoop loop;
    bool stopped = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto stop = [&] {
        stopped = true;
        loop.quit();
    };
    QObject::connect(stopper, stopSignal, &loop, stop);
    QObject::connect(stopper, &QObject::destroyed, &loop, stop);
    timer.start(time);
    loop.exec();
    return !stopped;
}
