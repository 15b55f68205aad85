#pragma once

namespace keln {

// The two readings a reception run needs: the time of day for the recording's start
// time, and a monotonic clock for elapsed time, which neither midnight nor a change
// of the system time moves.
class Clock {
public:
    virtual ~Clock() = default;
    // Local time of day, seconds since midnight, with a fractional part.
    virtual double secondsSinceMidnight() = 0;
    // Seconds from an arbitrary origin; never goes back.
    virtual double monotonicSeconds() = 0;
};

class SystemClock : public Clock {
public:
    double secondsSinceMidnight() override;
    double monotonicSeconds() override;
};

// A clock that stands still until it is moved, for tests and benchmarks.
class FakeClock : public Clock {
public:
    explicit FakeClock(double timeOfDay = 0, double monotonic = 1000)
        : m_timeOfDay(timeOfDay), m_monotonic(monotonic) {}
    double secondsSinceMidnight() override { return m_timeOfDay; }
    double monotonicSeconds() override { return m_monotonic; }
    // Both readings move on; the time of day wraps at midnight like a real one.
    void advance(double seconds);

private:
    double m_timeOfDay;
    double m_monotonic;
};

} // namespace keln
