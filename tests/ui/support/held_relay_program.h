// A program whose relay holds its answers until the test releases them, so a
// run started here is still going whatever the machine's speed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "relay_sim_fixture.h"
#include "support/fake_services.h"
#include "ui/program.h"

namespace zentrova::test_support {

class HeldRelayProgram : public ::testing::Test {
 protected:
  // The relay is up and held; the program's windows are installed, none open.
  void SetUp() override;

  // Runs the program's own message loop (ProgramEntry): `start` on the loop's
  // first turn, then `close` once two requests are in flight. The answers stay
  // held, so a loop that waited for them would never end: every wait has a
  // deadline that ends the loop and says in `watchFailure` what did not happen.
  void RunClosingDuringTheRun(const std::function<void()>& start, const std::function<void()>& close);

  // Forty numbers "<prefix>0" … "<prefix>39", CR LF after each: more rows
  // than two threads take before the close.
  static std::string FortyNumbers(const std::string& prefix);

  fakes::FakeServices fakes;
  std::unique_ptr<RelaySimProcess> relay;
  std::unique_ptr<ProgramContext> program;
  // What RunClosingDuringTheRun saw.
  bool closed = false;                          // `close` ran
  std::string watchFailure;                     // empty unless a deadline passed
  std::vector<std::string> arrivedBeforeClose;  // the numbers the relay held at the close
};

}  // namespace zentrova::test_support
