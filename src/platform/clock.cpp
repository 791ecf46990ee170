/*
 * The program's current time, which tests can pin, and its formatting. now() checks an atomic flag
 * before taking the mutex, so the unpinned path takes no lock. Pinning stores the value under the
 * mutex and then publishes the flag with release ordering.
 */
#include "platform/clock.h"

#include <atomic>
#include <fmt/format.h>
#include <mutex>

namespace zorv::platform {
namespace {
std::mutex pin_mutex;
std::optional<SysTime> pinned;
std::atomic_bool is_pinned{false};
}  // namespace

SysTime now() {
  if (is_pinned.load(std::memory_order_acquire)) {
    std::lock_guard lock(pin_mutex);
    // The flag can be stale after unpinning. The optional decides, and when it is empty the system
    // clock is used.
    if (pinned) return *pinned;
  }
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

void pin_clock_for_tests(std::optional<SysTime> t) {
  std::lock_guard lock(pin_mutex);
  pinned = t;
  is_pinned.store(t.has_value(), std::memory_order_release);
}

std::string format_rfc3339(SysTime t) {
  using namespace std::chrono;
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> tod{t - day};
  const auto nanos = static_cast<long long>(tod.subseconds().count());
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                tod.hours().count(), tod.minutes().count(), tod.seconds().count());
  if (nanos != 0) {
    // Example: 1'500'000 ns is not whole milliseconds but is whole microseconds, so it is written
    // ".001500".
    if (nanos % 1'000'000 == 0)
      out += fmt::format(".{:03d}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0)
      out += fmt::format(".{:06d}", nanos / 1'000);
    else
      out += fmt::format(".{:09d}", nanos);
  }
  out += "+00:00";
  return out;
}

std::string rfc3339_now() { return format_rfc3339(now()); }

std::uint64_t unix_secs(SysTime t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  // Times before 1970 floor to negative seconds and are clamped to 0.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t unix_now_secs() { return unix_secs(now()); }

}  // namespace zorv::platform
