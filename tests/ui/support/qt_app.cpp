// Every UI test runs inside one QApplication (offscreen platform, set by CTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ui/program.h"

namespace {

class QtApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // As the program starts: its texts in Chinese whatever the environment holds.
    zentrova::UseChineseLocale();
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
