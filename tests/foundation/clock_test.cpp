#include "foundation/clock.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

TEST(FakeClock, StandsStillUntilMoved) {
  FakeClock clock({2016, 12, 31, 23, 59, 58}, 5000);
  EXPECT_EQ(clock.Now(), (DateTime{2016, 12, 31, 23, 59, 58}));
  EXPECT_EQ(clock.SteadyMilliseconds(), 5000);
  clock.AdvanceMilliseconds(1500);
  EXPECT_EQ(clock.Now(), (DateTime{2016, 12, 31, 23, 59, 59}));
  EXPECT_EQ(clock.SteadyMilliseconds(), 6500);
  // The half second left over counts towards the next whole one.
  clock.AdvanceMilliseconds(500);
  EXPECT_EQ(clock.Now(), (DateTime{2017, 1, 1, 0, 0, 0}));
  EXPECT_EQ(FormatDateChinese(clock.Now()), "2017\xC4\xEA" "01\xD4\xC2" "01\xC8\xD5");
  clock.SetNow({2016, 8, 6, 0, 0, 0});
  EXPECT_EQ(FormatDateIso(clock.Now()), "2016-08-06");
  EXPECT_EQ(clock.SteadyMilliseconds(), 7000);
}

TEST(SystemClock, GivesAValidLocalTimeAndASteadyCounter) {
  const Clock& clock = GetSystemClock();
  EXPECT_TRUE(IsValidDateTime(clock.Now()));
  EXPECT_GE(clock.Now().year, 2024);
  const int64_t first = clock.SteadyMilliseconds();
  EXPECT_GE(clock.SteadyMilliseconds(), first);
  // The no-argument forms are today's date by the system clock.
  const std::string iso = FormatDateIso();
  EXPECT_EQ(iso.size(), 10u);
  EXPECT_TRUE(iso == FormatDateIso(clock.Now()) || iso < FormatDateIso(clock.Now()));  // midnight may pass
}

}  // namespace
}  // namespace zentrova
