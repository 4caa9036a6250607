/*
 * A fixture that starts a relay simulator holding its answers and runs the real program against
 * it, so a test can close the program while requests are still outstanding. SetUp must run first.
 * RunClosingDuringTheRun polls the relay's statistics every 10 ms and calls `close` once two
 * requests are in flight. A deadline ends the loop with exit code 1 instead of hanging.
 */
#include "support/held_relay_program.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace zentrova::test_support {

void HeldRelayProgram::SetUp() {
  RelaySimOptions options;
  options.hold = true;
  relay = std::make_unique<RelaySimProcess>(options);
  // On failure ASSERT_TRUE returns from SetUp, leaving `program` null.
  ASSERT_TRUE(relay->ok()) << relay->error();
  program = std::make_unique<ProgramContext>(relay->folder(), fakes.Services(),
                                             std::make_shared<fakes::FakeCourierSource>());
  InstallProgramWindows(*program);
}

void HeldRelayProgram::RunClosingDuringTheRun(const std::function<void()>& start,
                                              const std::function<void()>& close) {
  // The program's Quit ends the loop in ProgramEntry with code 0, the normal way out.
  fakes.processEnd->onQuit = [] { QCoreApplication::exit(0); };
  QTimer watch;
  QElapsedTimer waited;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const auto stats = relay->Stats();
    // No statistics, or fewer than two in flight, keeps polling until 30000 ms have passed since
    // `start`.
    if (!stats || stats->in_flight < 2) {
      if (waited.elapsed() < 30000) return;
      // The deadline: end the loop so the test fails instead of hanging.
      watch.stop();
      watchFailure = stats ? std::to_string(stats->in_flight) + " requests in flight after 30 s"
                           : std::string("relay-sim does not answer its statistics");
      QCoreApplication::exit(1);
      return;
    }
    watch.stop();
    arrivedBeforeClose = stats->numbers;
    closed = true;
    // Tied to `watch`, so this second deadline is dropped with it when the run returns.
    QTimer::singleShot(30000, &watch, [&] {
      watchFailure = "the message loop did not end within 30 s of the close";
      QCoreApplication::exit(1);
    });
    close();
  });
  // A zero-delay shot runs on the first turn of ProgramEntry's loop; `waited` starts after
  // `start()` returns.
  QTimer::singleShot(0, [&] {
    start();
    waited.start();
    watch.start(10);
  });
  ProgramEntry(*program);
}

std::string HeldRelayProgram::FortyNumbers(const std::string& prefix) {
  std::string numbers;
  for (int i = 0; i < 40; ++i) numbers += prefix + std::to_string(i) + "\r\n";
  return numbers;
}

}  // namespace zentrova::test_support
