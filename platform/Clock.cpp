#include "platform/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace keln {

double SystemClock::secondsSinceMidnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t whole = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &whole);
#else
    localtime_r(&whole, &local);
#endif
    const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

double SystemClock::monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void FakeClock::advance(double seconds) {
    m_monotonic += seconds;
    m_timeOfDay = std::fmod(m_timeOfDay + seconds, 86400.0);
}

} // namespace keln
