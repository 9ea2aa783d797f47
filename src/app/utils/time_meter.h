// Steady-clock stopwatch with millisecond texts.
#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>

namespace utils {

class time_meter
{
public:
    using clock = std::chrono::steady_clock;
    // Source of the current time; tests pass their own to avoid sleeping.
    using clock_function = std::function<clock::time_point()>;

    explicit time_meter(clock_function now = {});
    virtual ~time_meter() = default;

    void restart();
    double elapsed() const;    // seconds
    double elapsed_ms() const; // milliseconds
    // " = 12.3457 ms."
    QString elapsed_text() const;
    // "12.3457 ms"
    QString elapsed_ms_text() const;

private:
    clock::time_point now() const;

    clock_function m_now;
    clock::time_point start;
};

} // namespace utils
