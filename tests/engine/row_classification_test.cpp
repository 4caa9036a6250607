/*
 * Tests for ClassifyRow and its helpers: how a relay reply becomes a row class, which cells get
 * written, and with what text. They cover the signed-keyword test, digest reading, minute counts,
 * delay text, register remarks and rule remarks. Fixed start and now times make every time cell
 * and minute count exact. Three tests check the judging against a plain reference built from
 * FindText or TextBetweenMarkers over thousands of generated inputs. Each generator starts from a
 * fixed seed, so every run sees the same inputs.
 */
#include "engine/row_classification.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "engine/register_lookup.h"
#include "foundation/gbk.h"
#include "foundation/text.h"
#include "support/digests.h"

namespace zentrova {
namespace {

using testing::Digest;
using testing::G;
using testing::Parcel;
using testing::Trace;

// kStart only feeds the query-time cell. kNow is the moment that minutes and delay are measured to
// for rows that are not signed.
const DateTime kStart{2016, 8, 3, 9, 5, 3};
const DateTime kNow{2016, 8, 3, 12, 0, 0};

// Only the courier is set. Register, rules, scope and delay hours stay at RunInputs' defaults
// unless a test overrides them.
RunInputs Inputs() {
  RunInputs in;
  in.courierCode = "yt";
  in.courierName = G("圆通速递");
  return in;
}

// Reads the judgement's (column, text) pairs into a map and fails if a column appears twice.
// Callers use count() to tell an unwritten column from one written empty, because operator[] would
// add a missing column as "".
std::map<size_t, std::string> Cells(const RowJudgement& j) {
  std::map<size_t, std::string> cells;
  for (const auto& [col, text] : j.cells) {
    EXPECT_TRUE(cells.emplace(col, text).second) << "column written twice: " << col;
  }
  return cells;
}

// The default number "123" is the one the register tests build their lines for. A line for "1234"
// must not match it.
RowJudgement Classify(std::string_view reply, const RunInputs& in = Inputs(),
                      std::string_view number = "123") {
  return ClassifyRow(number, reply, in, kStart, kNow);
}

// Each failure reply gives a failed, unregistered row. Every written column shows the failure
// text, except that the missing-code reply and "Error-Key" show the not-yet-pushed text. Only
// "Error-Key" sets keyRefused.
TEST(RowClassification, FailedRepliesFillEveryWrittenCellWithTheirFailureText) {
  const struct {
    std::string reply;
    std::string shown;
    bool keyRefused;  // the run counts it apart: the only one the user mends in relay.cfg
  } cases[] = {
      {"Error-Key", G("暂未推送"), true},
      {G("缺少Code或Item信息"), G("暂未推送"), false},
      {G("暂未推送"), G("暂未推送"), false},
      {G("无物流信息"), G("无物流信息"), false},
      {G("推送失败"), G("推送失败"), false},
      {G("查询失败"), G("查询失败"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GbkToUtf8(c.reply));
    const RowJudgement j = Classify(c.reply);
    EXPECT_EQ(j.rowClass, RowClass::kFailed);
    EXPECT_FALSE(j.registered);
    EXPECT_EQ(j.keyRefused, c.keyRefused);
    auto cells = Cells(j);
    EXPECT_EQ(cells.size(), 14u);
    EXPECT_EQ(cells[kColQueryTime], "2016-08-03 09:05:03");
    for (size_t col = kColCompany; col < kResultColumnCount; ++col) {
      if (col == kColRemark) {
        EXPECT_EQ(cells.count(col), 0u) << "the remark column stays as it was";
      } else {
        EXPECT_EQ(cells[col], c.shown) << col;
      }
    }
  }
}

TEST(RowClassification, EachSignedKeywordSignsTheParcel) {
  const char* keywords[] = {"已签收", "已妥投", "签收人", "正常签收", "]妥投", "并签收",
                            "】签收", "]签收", ".妥投", "妥投", "派送完毕", "已经签收",
                            "已被签收", "【签收】", "本人", " 签收", "签收", "欢迎您再次"};
  // Each keyword is wrapped in text before and after, so it must be found mid-description, not
  // only as the whole text.
  for (const char* keyword : keywords) {
    SCOPED_TRACE(keyword);
    EXPECT_TRUE(IsSignedDescription(G(std::string("快件") + keyword + "，谢谢")));
  }
}

// Holding a signed keyword is not enough: any not-signed keyword in the same description makes it
// not signed, wherever it stands.
TEST(RowClassification, NotSignedKeywordsOverrideSignedOnes) {
  const char* descriptions[] = {"准备签收", "客户未签收", "失败签收录入", "签收失败，改日再派",
                                "已签收？未妥投"};
  for (const char* description : descriptions) {
    SCOPED_TRACE(description);
    EXPECT_FALSE(IsSignedDescription(G(description)));
  }
  EXPECT_TRUE(IsSignedDescription(G("已签收，签收人是本人")));
  EXPECT_FALSE(IsSignedDescription(G("快件到达分拨中心")));
  EXPECT_FALSE(IsSignedDescription(""));
}

TEST(RowClassification, KeywordsMatchOnlyAtCharacterStarts) {
  // 签收 is C7A9 CAD5; here those bytes straddle the characters B0C7 A9CA D5A1.
  EXPECT_FALSE(IsSignedDescription("\xB0\xC7\xA9\xCA\xD5\xA1"));
  // A whole two-byte character comes first here, so the keyword's bytes begin at a character start
  // and are found.
  EXPECT_TRUE(IsSignedDescription("\xB0\xA1\xC7\xA9\xCA\xD5"));
}

// The signed test by its definition: a signed keyword and no not-signed one, each looked for on
// its own; the judging must agree on descriptions long and short, with the keywords anywhere,
// whole, cut, or straddling characters.
TEST(RowClassification, SignedTestAgreesWithLookingForEachKeyword) {
  // The reference keyword lists; a description is signed when it holds one of the first and none
  // of the second.
  const std::vector<std::string> signedKeywords = {
      G("已签收"), G("已妥投"), G("签收人"), G("正常签收"), G("]妥投"), G("并签收"), G("】签收"), G("]签收"), G(".妥投"),
      G("妥投"), G("派送完毕"), G("已经签收"), G("已被签收"), G("【签收】"), G("本人"), G(" 签收"), G("签收"), G("欢迎您再次")};
  const std::vector<std::string> notSignedKeywords = {G("准备签收"), G("未签收"), G("失败签收录入"), G("签收失败"),
                                                      G("未妥投")};
  const auto holdsAny = [](std::string_view text, const std::vector<std::string>& keywords) {
    for (const std::string& keyword : keywords) {
      if (FindText(text, keyword) >= 0) return true;
    }
    return false;
  };
  // Pieces are plain text, punctuation, lone high bytes, single characters, and each keyword whole
  // and cut at either end. Joined at random, they put keyword bytes across character boundaries.
  std::vector<std::string> pieces = {G("快件已到达【上海转运中心】"), G("，"), " ", "]", ".", "a", "\xB0", "\xC7",
                                     G("签"), G("收"), G("妥"), G("投"), G("本"), G("人"), G("失败")};
  for (const auto* list : {&signedKeywords, &notSignedKeywords}) {
    for (const std::string& keyword : *list) {
      pieces.push_back(keyword);
      pieces.push_back(keyword.substr(1));  // cut: its bytes off their characters
      pieces.push_back(keyword.substr(0, keyword.size() - 1));
    }
  }
  // A linear congruential generator with a fixed seed. The upper 16 bits are taken because the low
  // bits of this recurrence repeat with a short period.
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string description;
    // Each description joins 0 to 7 pieces, so the empty description is among the inputs.
    for (size_t n = next() % 8; n > 0; --n) description += pieces[next() % pieces.size()];
    const bool expected = holdsAny(description, signedKeywords) && !holdsAny(description, notSignedKeywords);
    ASSERT_EQ(IsSignedDescription(description), expected) << "round " << round;
  }
}

// Minutes run from the first trace to the latest when signed: 08-01 10:00 to 08-02 10:30 is 1440 +
// 30 = 1470. The sent cells split the first time and the signed cells split the latest. State "3"
// shows as its state text. Serial and number cells are left as they were.
TEST(RowClassification, SignedRowCells) {
  RunInputs in = Inputs();
  const RowJudgement j = Classify(Parcel(G("已签收，签收人是本人"), "2016-08-01 10:00:00",
                                         "2016-08-02 10:30:00", "3"),
                                  in);
  EXPECT_EQ(j.rowClass, RowClass::kSigned);
  auto cells = Cells(j);
  EXPECT_EQ(cells[kColQueryTime], "2016-08-03 09:05:03");
  EXPECT_EQ(cells[kColCompany], G("圆通速递"));
  EXPECT_EQ(cells[kColFirstTime], "2016-08-01 10:00:00");
  EXPECT_EQ(cells[kColFirstTrace], G("已揽收"));
  EXPECT_EQ(cells[kColLatestTime], "2016-08-02 10:30:00");
  EXPECT_EQ(cells[kColLatestTrace], G("已签收，签收人是本人"));
  EXPECT_EQ(cells[kColLastState], G("已签收"));
  EXPECT_EQ(cells.count(kColRemark), 0u);
  EXPECT_EQ(cells[kColMinutes], "1470");
  EXPECT_EQ(cells[kColSentDate], "2016-08-01");
  EXPECT_EQ(cells[kColSentClock], "10:00:00");
  EXPECT_EQ(cells[kColSignedDate], "2016-08-02");
  EXPECT_EQ(cells[kColSignedClock], "10:30:00");
  EXPECT_EQ(cells[kColState], G("签收"));
  EXPECT_EQ(cells[kColDelay], G("已签收"));
  EXPECT_EQ(cells.count(kColSerial) + cells.count(kColNumber), 0u);
}

// Not signed, so minutes run to kNow rather than the latest trace: 08-01 10:00 to 08-03 12:00 is
// 3000. The signed date and clock cells show the not-signed text.
TEST(RowClassification, NotSignedRowCells) {
  const RowJudgement j = Classify(Parcel(G("快件到达分拨中心"), "2016-08-01 10:00:00",
                                         "2016-08-03 11:00:00"));
  EXPECT_EQ(j.rowClass, RowClass::kNotSigned);
  auto cells = Cells(j);
  EXPECT_EQ(cells[kColLastState], G("未签收"));
  EXPECT_EQ(cells[kColSignedDate], G("未签收"));
  EXPECT_EQ(cells[kColSignedClock], G("未签收"));
  EXPECT_EQ(cells[kColMinutes], std::to_string(2 * 1440 + 120));  // first trace to now
  EXPECT_EQ(cells[kColSentDate], "2016-08-01");
  EXPECT_EQ(cells[kColSentClock], "10:00:00");
  EXPECT_EQ(cells[kColState], G("在途"));
  EXPECT_EQ(cells[kColDelay], G("正常"));
  EXPECT_EQ(cells.count(kColRemark), 0u);
  EXPECT_EQ(cells.size(), 14u);
}

TEST(RowClassification, StateTexts) {
  const struct {
    const char* state;
    const char* shown;
  } cases[] = {{"2", "在途"}, {"3", "签收"}, {"4", "问题件"}, {"5", "5"}, {"", ""}, {"22", "22"}};
  // StateText maps only "2", "3" and "4". Every other state, including "" and "22", is shown
  // unchanged.
  for (const auto& c : cases) EXPECT_EQ(StateText(c.state), G(c.shown)) << c.state;
}

// The row class comes from the description's keywords alone. State "3" changes only the state
// cell.
TEST(RowClassification, StateSignedWithoutKeywordStaysNotSigned) {
  const RowJudgement j = Classify(Parcel(G("派件中"), "2016-08-01 10:00:00",
                                         "2016-08-03 11:00:00", "3"));
  EXPECT_EQ(j.rowClass, RowClass::kNotSigned);
  EXPECT_EQ(Cells(j)[kColState], G("签收"));
}

// The cases pin the results rather than a formula: 2 min 30 s gives 2 and 59 s gives 0, yet 5
// minutes earlier gives -4, not -5. A negative span is not simply a positive one negated.
TEST(RowClassification, MinutesFollowTheDayFractionRounding) {
  const DateTime base{2016, 8, 1, 10, 0, 0};
  const struct {
    DateTime later;
    int32_t minutes;
  } cases[] = {
      {{2016, 8, 1, 10, 5, 0}, 5},
      {{2016, 8, 1, 10, 2, 30}, 2},
      {{2016, 8, 1, 9, 55, 0}, -4},
      {{2016, 8, 1, 10, 0, 0}, 0},
      {{2016, 8, 2, 10, 30, 0}, 1470},
      {{2016, 8, 1, 10, 0, 59}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MinutesBetween(c.later, base), c.minutes);
}

TEST(RowClassification, DelayBoundaryAndLimitText) {
  // kNow is 2016-08-03 12:00:00.
  const struct {
    const char* latest;
    const char* delayHours;
    const char* shown;
  } cases[] = {
      {"2016-08-02 12:01:00", "24", "正常"},          // 1439 minutes: 23 h
      {"2016-08-02 12:00:00", "24", "超24h未更新"},   // 1440 minutes: 24 h
      {"2016-08-04 12:00:00", "24", "正常"},          // in the future
      {"2016-08-03 00:00:00", "12h", "超12hh未更新"}, // the box text is shown as typed
      {"2016-08-03 01:00:01", "12h", "正常"},         // 10 h 59 min
      {"2016-08-03 12:00:00", "abc", "超abch未更新"}, // no digits: limit 0
      {"2016-08-03 11:00:00", "１２", "正常"},        // full-width digits read as 12
  };
  // Every row carries a not-signed description, so the delay cell depends only on the latest time
  // against kNow and the limit. The limit counts when reached, not only when passed: 00:00 to
  // 12:00 is 720 minutes, which equals 12 h and is shown as over. A latest time in the future
  // gives negative minutes and stays normal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest);
    RunInputs in = Inputs();
    in.delayHours = G(c.delayHours);
    const RowJudgement j = Classify(Parcel(G("运输中"), "2016-08-01 10:00:00", c.latest), in);
    EXPECT_EQ(Cells(j)[kColDelay], G(c.shown));
  }
}

// With empty state, traces and whole reply, the row is not signed. Time, trace and sent cells are
// written empty rather than left unwritten.
TEST(RowClassification, ReplyWithoutTracesIsNotSigned) {
  const RowJudgement j = Classify(Digest("", Trace("", ""), "", ""));
  EXPECT_EQ(j.rowClass, RowClass::kNotSigned);
  auto cells = Cells(j);
  EXPECT_EQ(cells[kColFirstTime], "");
  EXPECT_EQ(cells[kColLatestTrace], "");
  EXPECT_EQ(cells[kColSentDate], "");
  EXPECT_EQ(cells[kColSentClock], "");
  EXPECT_EQ(cells[kColLastState], G("未签收"));
}

// With the on choice, a register line for the row's number registers it and writes its reason in
// brackets. Off or empty choices ignore the register text. An entry without a reason, or with an
// empty one, still registers and gives "[]". A line for "1234" does not match "123", even though
// it begins with it.
TEST(RowClassification, RegisterRemark) {
  const std::string reply = Parcel(G("运输中"));
  const std::string entry = BuildRegisterLine("123", "2016-08-06", G("破损"));
  const struct {
    std::string choice;
    std::string text;
    bool registered;
    std::string remark;  // empty: column 9 not written
  } cases[] = {
      {kRegisterOnChoice, entry, true, G("[破损]")},
      {kRegisterOffChoice, entry, false, ""},
      {"", entry, false, ""},
      {kRegisterOnChoice, "[123]", true, "[]"},  // entry without a reason marker
      {kRegisterOnChoice, BuildRegisterLine("1234", "2016-08-06", "x"), false, ""},
      {kRegisterOnChoice, BuildRegisterLine("123", "2016-08-06", ""), true, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GbkToUtf8(c.text));
    RunInputs in = Inputs();
    in.registerChoice = c.choice;
    in.registerText = c.text;
    const RowJudgement j = Classify(reply, in);
    EXPECT_EQ(j.registered, c.registered);
    auto cells = Cells(j);
    if (c.remark.empty()) {
      EXPECT_EQ(cells.count(kColRemark), 0u);
    } else {
      EXPECT_EQ(cells[kColRemark], c.remark);
    }
  }
}

// Rules are lines of "condition----remark". The last line whose condition is found wins, as the
// first two cases show by swapping order. Blank lines are skipped, and only the part after the
// first "----" up to the next one is the remark. A line without "----" never matches. A match with
// an empty remark gives "", which differs from nullopt, meaning no rule matched.
TEST(RowClassification, RemarkRules) {
  const std::string latest = G("快件破损，已延误");
  const std::string whole = G("{\"Traces\":[\"问题件：地址不详\",\"快件破损，已延误\"]}");
  const struct {
    const char* rules;
    RuleScope scope;
    std::optional<std::string> remark;
  } cases[] = {
      {"破损----损坏件\r\n延误----催件", RuleScope::kLatestTrace, G("催件")},
      {"延误----催件\r\n破损----损坏件", RuleScope::kLatestTrace, G("损坏件")},
      {"地址不详----联系收件人", RuleScope::kLatestTrace, std::nullopt},
      {"地址不详----联系收件人", RuleScope::kWholeReply, G("联系收件人")},
      {"破损----损坏件\r\n\r\n地址不详----核实", RuleScope::kWholeReply, G("核实")},
      {"破损----损坏件\r\n\r\n丢失----找件", RuleScope::kLatestTrace, G("损坏件")},
      {"----全部标记", RuleScope::kLatestTrace, G("全部标记")},
      {"破损----甲----乙", RuleScope::kLatestTrace, G("甲")},
      {"破损：损坏件", RuleScope::kLatestTrace, std::nullopt},
      {"破损----", RuleScope::kLatestTrace, ""},
      {"", RuleScope::kLatestTrace, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    EXPECT_EQ(RuleRemark(G(c.rules), c.scope, latest, whole), c.remark);
  }
  // An empty condition is found only in a text that is not empty.
  EXPECT_EQ(RuleRemark(G("----全部标记"), RuleScope::kLatestTrace, "", whole), std::nullopt);
}

TEST(RowClassification, RuleRemarkOverwritesRegisterRemarkAndComesFromTheDigest) {
  RunInputs in = Inputs();
  in.registerChoice = kRegisterOnChoice;
  in.registerText = BuildRegisterLine("123", "2016-08-06", G("破损"));
  in.remarkRules = G("延误----催件");
  const std::string reply =
      Digest("2", Trace("2016-08-01 10:00:00", G("已延误")), Trace("2016-08-03 11:00:00", G("派件中")),
             G("{已延误}"));
  RowJudgement j = Classify(reply, in);
  EXPECT_TRUE(j.registered);
  EXPECT_EQ(Cells(j)[kColRemark], G("[破损]"));  // condition only in the first trace
  // In whole-reply scope the rules search the digest's whole-reply part "{已延误}". The rule then
  // matches, and its remark replaces the register remark while the row stays registered.
  in.ruleScope = RuleScope::kWholeReply;
  j = Classify(reply, in);
  EXPECT_TRUE(j.registered);
  EXPECT_EQ(Cells(j)[kColRemark], G("催件"));
}

// The whole-reply value stops at the first '%' after its marker, so "a%b" gives "a". The other
// values come from their own traces unchanged.
TEST(RowClassification, WholeReplyEndsAtItsFirstPercent) {
  const DigestValues v = ReadDigest(Digest("2", Trace("t1", "d1"), Trace("t2", "d2"), "a%b"));
  EXPECT_EQ(v.wholeReply, "a");
  EXPECT_EQ(v.state, "2");
  EXPECT_EQ(v.firstTime, "t1");
  EXPECT_EQ(v.firstDescription, "d1");
  EXPECT_EQ(v.latestTime, "t2");
  EXPECT_EQ(v.latestDescription, "d2");
}

// The digest's values are read by where its markers stand when the digest is laid out as the relay
// query writes it; whatever the values hold, each must be what the text-between rule gives.
TEST(RowClassification, DigestValuesAreWhatTheTextBetweenRuleGives) {
  // The pieces include every marker whole, cut and doubled, plus lone high bytes. Generated
  // digests therefore hold markers in unexpected places, inside values as well as between them.
  const std::vector<std::string> pieces = {
      "%", "&", "&&", "&&context=", "&&context", "time=", "State%", "2", "ab", " ", "\xB0", "\x81", "\xB0\x81",
      G("发出物流信息"), G("最新物流信息"), G("全部"), G("%发出物流信息%"), G("%最新物流信息%"), G("%全部%"),
      G("发出物流信息%"), G("%全部"), G("全部%"), G("已签收"), "2016-08-01 10:00:00"};
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto text = [&](uint32_t most) {
    std::string t;
    for (uint32_t i = next(most + 1); i > 0; --i) t += pieces[next(static_cast<uint32_t>(pieces.size()))];
    return t;
  };
  // Mostly traces as the relay query writes them, some with stray bytes in their parts.
  auto trace = [&] {
    if (next(4) == 0) return text(6);
    return Trace(next(3) == 0 ? text(2) : "2016-08-01 10:00:00", next(2) == 0 ? text(3) : G("快件已签收"));
  };
  for (int round = 0; round < 20000; ++round) {
    // The state, both traces and the whole reply may each be random text. Some digests also get
    // text before them or pushed in at a random position.
    std::string digest = Digest(next(3) == 0 ? text(2) : "2", trace(), trace(), text(4));
    if (next(8) == 0) digest = text(2) + digest;  // not at the start
    if (next(8) == 0) digest.insert(next(static_cast<uint32_t>(digest.size())), text(1));
    const DigestValues v = ReadDigest(digest);
    const auto between = [](std::string_view t, std::string_view start, std::string_view end) {
      return TextBetweenMarkers(t, start, end);
    };
    // Time and description are read inside each trace's value, not the whole digest. A marker
    // elsewhere in the digest must not change them.
    const std::string first = between(digest, G("发出物流信息%"), G("%最新物流信息"));
    const std::string latest = between(digest, G("最新物流信息%"), G("%全部"));
    SCOPED_TRACE(::testing::PrintToString(digest));
    ASSERT_EQ(v.state, between(digest, "State%", G("%发出物流信息")));
    ASSERT_EQ(v.firstTrace, first);
    ASSERT_EQ(v.latestTrace, latest);
    ASSERT_EQ(v.wholeReply, between(digest, G("全部%"), "%"));
    ASSERT_EQ(v.latestDescription, between(latest, "&&context=", "&&"));
    ASSERT_EQ(v.latestTime, between(latest, "time=", "&&context"));
    ASSERT_EQ(v.firstTime, between(first, "time=", "&&context"));
    ASSERT_EQ(v.firstDescription, between(first, "&&context=", "&&"));
  }
}

TEST(RowClassification, TimeTextParts) {
  const struct {
    const char* text;
    const char* date;
    const char* clock;
  } cases[] = {
      {"2016-08-01 10:00:00", "2016-08-01", "10:00:00"},
      {"2016-08-01 10:00:00 CST", "2016-08-01", "10:00:00"},
      {"2016-08-01", "2016-08-01", ""},
      {"", "", ""},
      {" 10:00", "", "10:00"},
  };
  for (const auto& c : cases) {
    // The cases show the date is the text before the first space and the clock the text after it
    // up to the next space. A trailing zone is dropped, and a leading space gives an empty date.
    EXPECT_EQ(SplitTimeText(c.text), (std::pair<std::string, std::string>(c.date, c.clock)));
  }
}

TEST(RowClassification, QueryTimeHasTwoDigitParts) {
  // Every part but the year is padded to two digits, so 9:05:03 is written 09:05:03.
  EXPECT_EQ(FormatQueryTime({2016, 8, 1, 9, 5, 3}), "2016-08-01 09:05:03");
  EXPECT_EQ(FormatQueryTime({2016, 12, 31, 23, 59, 59}), "2016-12-31 23:59:59");
}

// The indexed rules give what reading every rule in line order gives: the last
// rule whose condition the text holds at a character start.
TEST(RowClassification, IndexedRulesMatchLikeReadingEveryRule) {
  // Single letters, two-byte sequences, a lone high byte and mixed letter/high-byte pairs. Rule
  // conditions can therefore match whole characters or only straddle them.
  const std::string alphabet[] = {"a", "b", "c", "\xC7\xA9", "\xCA\xD5", "\xB0\x61", "\x81", "\x61\xB0"};
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto randomText = [&](uint32_t most) {
    std::string text;
    for (uint32_t i = next(most + 1); i > 0; --i) text += alphabet[next(8)];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::string rulesText;
    // Up to 11 lines of "condition----rN". A condition may be empty or repeat another's, and the
    // counted-down N keeps every remark distinct, so the winner is identifiable.
    for (uint32_t i = next(12); i > 0; --i) rulesText += randomText(3) + "----r" + std::to_string(i) + "\r\n";
    const RemarkRules rules(rulesText);
    for (int t = 0; t < 20; ++t) {
      const std::string text = randomText(10);
      std::optional<std::string> expected;
      // The reference reads every rule in line order and keeps the remark of the last one whose
      // condition FindText finds.
      for (size_t i = 0; i < rules.size(); ++i) {
        if (FindText(text, rules[i].condition) != -1) expected = rules[i].remark;
      }
      // LastMatch returns a pointer to the winning remark, or null when none matched. It is
      // compared as an optional so both outcomes check against the reference.
      const std::string* got = rules.LastMatch(text);
      ASSERT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, expected)
          << "rules " << rulesText << " text " << text;
    }
  }
}

}  // namespace
}  // namespace zentrova
