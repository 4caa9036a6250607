#include "engine/run_inputs.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

TEST(RunInputs, RegisterCountsOnlyForTheExactOnChoice) {
  RunInputs in;
  EXPECT_FALSE(in.RegisterOn());
  in.registerChoice = kRegisterOffChoice;
  EXPECT_FALSE(in.RegisterOn());
  in.registerChoice = std::string(kRegisterOnChoice) + " ";
  EXPECT_FALSE(in.RegisterOn());
  in.registerChoice = kRegisterOnChoice;
  EXPECT_TRUE(in.RegisterOn());
}

TEST(RunInputsStore, SettersReplaceOneFieldAndKeepTheOthers) {
  RunInputsStore store;
  EXPECT_EQ(store.Get()->delayHours, "24");
  store.SetCourier("yt", "YTO");
  store.SetRemarkRules("a----b\r\nc----d");
  store.SetRuleScope(RuleScope::kWholeReply);
  store.SetDelayHours("12h");
  store.SetRegisterChoice(kRegisterOnChoice);
  store.SetRegisterText("%1%2016-08-06[1]x");
  auto in = store.Get();
  EXPECT_EQ(in->courierCode, "yt");
  EXPECT_EQ(in->courierName, "YTO");
  EXPECT_EQ(in->remarkRules, "a----b\r\nc----d");
  EXPECT_EQ(in->ruleScope, RuleScope::kWholeReply);
  EXPECT_EQ(in->delayHours, "12h");
  EXPECT_TRUE(in->RegisterOn());
  EXPECT_EQ(in->registerText, "%1%2016-08-06[1]x");
}

TEST(RunInputsStore, ASnapshotDoesNotChangeUnderItsReader) {
  RunInputsStore store;
  store.SetCourier("a", "A");
  auto before = store.Get();
  store.SetCourier("b", "B");
  EXPECT_EQ(before->courierCode, "a");
  EXPECT_EQ(store.Get()->courierCode, "b");
}

// The rules are split when a new rules text is published, once; every row then reads the same
// split rules from its snapshot, and a change of another input keeps them.
TEST(RunInputsStore, RulesAreSplitOncePerRulesText) {
  RunInputsStore store;
  EXPECT_TRUE(store.Get()->Rules()->empty());
  store.SetRemarkRules("a----b\r\nno separator\r\n----empty condition\r\nc----d----ignored\r\n\r\n");
  const auto rules = store.Get()->Rules();
  ASSERT_EQ(rules->size(), 3u);
  EXPECT_EQ((*rules)[0].condition, "a");
  EXPECT_EQ((*rules)[0].remark, "b");
  EXPECT_EQ((*rules)[1].condition, "");
  EXPECT_EQ((*rules)[1].remark, "empty condition");
  EXPECT_EQ((*rules)[2].condition, "c");
  EXPECT_EQ((*rules)[2].remark, "d");
  EXPECT_EQ(store.Get()->Rules().get(), rules.get());  // read again: not split again
  store.SetDelayHours("12");
  store.SetCourier("yt", "YTO");
  EXPECT_EQ(store.Get()->Rules().get(), rules.get());
  store.SetRemarkRules("x----y");
  ASSERT_EQ(store.Get()->Rules()->size(), 1u);
  EXPECT_EQ((*store.Get()->Rules())[0].remark, "y");
  EXPECT_EQ(rules->size(), 3u);  // an earlier snapshot keeps its own rules

  RunInputs initial;
  initial.remarkRules = "p----q";
  RunInputsStore seeded(initial);
  EXPECT_EQ(seeded.Get()->Rules().get(), seeded.Get()->Rules().get());
  EXPECT_EQ((*seeded.Get()->Rules())[0].remark, "q");
  // Inputs made by hand split their text when read.
  EXPECT_EQ((*initial.Rules())[0].condition, "p");
}

}  // namespace
}  // namespace zentrova
