#pragma once
// The program's one source of time. Tests pin it so stored timestamps are predictable.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zorv::platform {

using SysTime = std::chrono::sys_time<std::chrono::nanoseconds>;

SysTime now();

// RFC 3339 in UTC with the offset "+00:00"; the fraction is left out when zero, otherwise
// written with 3, 6 or 9 digits, the shortest that holds it exactly.
std::string format_rfc3339(SysTime t);
std::string rfc3339_now();

// Whole seconds since 1970; 0 for any time before it.
std::uint64_t unix_secs(SysTime t);
std::uint64_t unix_now_secs();

// Pins now() to a fixed time (nullopt restores the system clock).
void pin_clock_for_tests(std::optional<SysTime> t);

}  // namespace zorv::platform
