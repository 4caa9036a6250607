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

}  // namespace
}  // namespace zentrova
