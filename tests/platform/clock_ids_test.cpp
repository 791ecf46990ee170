/*
 * Checks time formatting and Unix seconds on fixed instants, the clock pinned for tests, and the
 * format of random v4 UUIDs.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "platform/ids.h"

namespace zorv::platform {
namespace {

using namespace std::chrono;

SysTime at(sys_days day, nanoseconds since_midnight) { return SysTime(day) + since_midnight; }

// The fraction uses the fewest groups of three digits that are exact: 250 ms gives ".250", 123450
// µs keeps six digits as ".123450", 5 ns needs nine, and a whole second has none.
TEST(Clock, Rfc3339UsesTheShortestExactFraction) {
  const sys_days day = 2024y / 3 / 9;
  const struct {
    nanoseconds since_midnight;
    const char* text;
  } cases[] = {
      {hours(13) + minutes(5) + seconds(7), "2024-03-09T13:05:07+00:00"},
      {seconds(7) + milliseconds(250), "2024-03-09T00:00:07.250+00:00"},
      {seconds(7) + microseconds(1), "2024-03-09T00:00:07.000001+00:00"},
      {seconds(7) + microseconds(123450), "2024-03-09T00:00:07.123450+00:00"},
      {seconds(7) + nanoseconds(5), "2024-03-09T00:00:07.000000005+00:00"},
      {hours(23) + minutes(59) + seconds(59) + nanoseconds(999999999), "2024-03-09T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339(at(day, c.since_midnight)), c.text);
  // A time before 1970 is formatted by its calendar date, with no negative offset.
  EXPECT_EQ(format_rfc3339(at(1969y / 12 / 31, hours(23) + milliseconds(5))), "1969-12-31T23:00:00.005+00:00");
}

TEST(Clock, UnixSecondsAreWholeAndZeroBefore1970) {
  // Seconds are truncated: 1999 ms after the epoch gives 1, and any time before 1970 gives 0.
  EXPECT_EQ(unix_secs(at(1970y / 1 / 1, milliseconds(1999))), 1u);
  EXPECT_EQ(unix_secs(at(2024y / 3 / 9, seconds(0))), 1709942400u);
  EXPECT_EQ(unix_secs(at(1969y / 12 / 31, hours(23))), 0u);
  EXPECT_EQ(unix_secs(at(1969y / 12 / 31, hours(23) + minutes(59) + seconds(59) + milliseconds(999))), 0u);

  // The pinned time drives both *_now functions. Passing nullopt restores the real clock, shown by
  // a value past 1700000000.
  pin_clock_for_tests(at(1960y / 6 / 1, seconds(0)));
  EXPECT_EQ(unix_now_secs(), 0u);
  EXPECT_EQ(rfc3339_now(), "1960-06-01T00:00:00+00:00");
  pin_clock_for_tests(std::nullopt);
  EXPECT_GT(unix_now_secs(), 1700000000u);
}

// Hyphens sit at 8, 13, 18 and 23 and every other character is lower-case hex. Position 14 holds
// the version 4 and position 19 one of 8, 9, a or b. All 200 ids differ.
TEST(Ids, UuidV4IsLowerCaseWithVersionAndVariant) {
  std::set<std::string> seen;
  for (int n = 0; n < 200; ++n) {
    const std::string id = new_uuid_v4();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        ASSERT_EQ(id[i], '-') << id;
      } else {
        ASSERT_TRUE((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace zorv::platform
