#include "engine/register_lookup.h"

#include "engine/run_inputs.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrova {
namespace {

// GBK: "发件公司要求退回", "破损", "：【", "】".
const std::string kSendBack =
    "\xB7\xA2\xBC\xFE\xB9\xAB\xCB\xBE\xD2\xAA\xC7\xF3\xCD\xCB\xBB\xD8";
const std::string kDamaged = "\xC6\xC6\xCB\xF0";
const std::string kOpen = "\xA3\xBA\xA1\xBE";
const std::string kClose = "\xA1\xBF";

TEST(RegisterLookupTest, BuildsTheEntryOfTheWorkedExample) {
  EXPECT_EQ(BuildRegisterLine("123", "2016-08-06", kSendBack),
            "%123%2016-08-06[123]" + kOpen + kSendBack + kClose + "[123]\r\n");
  EXPECT_EQ(BuildRegisterLine("9", "2020-01-02", ""),
            "%9%2020-01-02[9]" + kOpen + kClose + "[9]\r\n");
}

struct LookupCase {
  const char* name;
  std::string text;
  std::string number;
  bool registered;
  std::string reason;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class RegisterLookupCases : public ::testing::TestWithParam<LookupCase> {};

TEST_P(RegisterLookupCases, FindsNumberAndReasonByMarkers) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(IsNumberRegistered(c.text, c.number), c.registered);
  EXPECT_EQ(RegisterReason(c.text, c.number), c.reason);
}

const std::string kAbc = BuildRegisterLine("123", "2016-08-06", kSendBack) +
                         BuildRegisterLine("456", "2016-08-07", "") +
                         BuildRegisterLine("789", "2016-08-08", kDamaged);

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterLookupCases,
    ::testing::Values(
        LookupCase{"FirstEntry", kAbc, "123", true, kSendBack},
        LookupCase{"LastEntry", kAbc, "789", true, kDamaged},
        LookupCase{"EmptyReason", kAbc, "456", true, ""},
        LookupCase{"PrefixOfRegisteredIsNot", kAbc, "12", false, ""},
        LookupCase{"SuffixOfRegisteredIsNot", kAbc, "23", false, ""},
        LookupCase{"NotRegistered", kAbc, "999", false, ""},
        LookupCase{"EmptyRegister", "", "123", false, ""},
        // Entries that lost their line break still stand apart by their markers.
        LookupCase{"NoLineBreakBetween",
                   "%1%2016-08-06[1]" + kOpen + "a" + kClose + "[1]%2%2016-08-06[2]" + kOpen +
                       "b" + kClose + "[2]",
                   "2", true, "b"},
        // Hand-edited text: a bare marker registers the number; without the
        // reason markers the reason is empty (the row then shows "[]").
        LookupCase{"BareMarker", "note [55] here", "55", true, ""},
        LookupCase{"ReasonCloseMissing", "[7]" + kOpen + "x", "7", true, ""},
        // "#引号" in a number is taken as it stands, never as a quote.
        LookupCase{"QuoteWordInNumber", BuildRegisterLine("X#\xD2\xFD\xBA\xC5", "2016-08-06", kDamaged),
                   "X#\xD2\xFD\xBA\xC5", true, kDamaged},
        // The reason runs to the closing marker of the same number, across
        // a closing bracket that belongs to another number.
        LookupCase{"CloseOfOtherNumberSkipped",
                   "[7]" + kOpen + "a" + kClose + "[8]b" + kClose + "[7]", "7", true,
                   "a" + kClose + "[8]b"},
        // 0x81 0x5B is one Chinese character whose trail byte is "[": no marker.
        LookupCase{"TrailByteIsNoMarker", "\x81[12]", "12", false, ""},
        LookupCase{"MarkerAfterTrailByteCharacter", "\x81[[12]", "12", true, ""},
        // Case matters: numbers are compared byte for byte.
        LookupCase{"CaseSensitive", BuildRegisterLine("AB1", "2016-08-06", "r"), "ab1", false,
                   ""}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(RegisterLookupTest, RemarkOnlyWhileTheSwitchReadsExactlyOn) {
  const std::string text = kAbc;
  EXPECT_EQ(LookUpRegisterRemark(std::string(kRegisterOnChoice), text, "123"), kSendBack);
  EXPECT_EQ(LookUpRegisterRemark(std::string(kRegisterOnChoice), text, "456"), std::string());
  EXPECT_EQ(LookUpRegisterRemark(std::string(kRegisterOnChoice), text, "12"), std::nullopt);
  EXPECT_EQ(LookUpRegisterRemark(std::string(kRegisterOffChoice), text, "123"), std::nullopt);
  EXPECT_EQ(LookUpRegisterRemark("", text, "123"), std::nullopt);
  EXPECT_EQ(LookUpRegisterRemark(std::string(kRegisterOnChoice) + " ", text, "123"), std::nullopt);
}

}  // namespace
}  // namespace zentrova
