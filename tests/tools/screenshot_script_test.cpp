// tools/screenshot-main.sh: it exits 0 and names its picture once it has
// saved it (run.sh reports the script's status as its own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_process.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

class ScreenshotScript : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "import", "convert"}) {
      // tools/install-deps.sh installs them: a missing tool fails rather than passing unseen.
      ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (tools/install-deps.sh)";
    }
    const char* source = std::getenv("ZENTROVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    script_ = fs::path(source) / "tools" / "screenshot-main.sh";
    folder_ = fs::temp_directory_path() / ("zentrova-screenshot-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // A program that stays up until the script ends it, as a window would.
  fs::path StandIn(const std::string& body) { return StandInAt(folder_ / "stand-in", body); }
  // A shell script at `path` that runs `body`.
  static fs::path StandInAt(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  fs::path script_;
  fs::path folder_;
};

TEST_F(ScreenshotScript, ExitsZeroAndNamesThePictureItSaved) {
  const fs::path out = folder_ / "shot.png";
  const auto f = testing::RunCommand({"/bin/bash", script_.string(), StandIn("exec sleep 60").string(),
                                           out.string(), "1"},
                                          std::chrono::seconds(60));
  EXPECT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_NE(f.out.find("screenshot: " + out.string()), std::string::npos) << f.out;
  ASSERT_TRUE(fs::exists(out));
  EXPECT_GT(fs::file_size(out), 0u);
}

TEST_F(ScreenshotScript, FailsWhenTheProgramEndsBeforeThePicture) {
  const fs::path out = folder_ / "shot.png";
  // The script looks after a fixed wait; the stand-in ends at once, so the wait only needs room
  // for a loaded machine to start and end it.
  const auto f = testing::RunCommand({"/bin/bash", script_.string(), StandIn("exit 0").string(),
                                           out.string(), "5"},
                                          std::chrono::seconds(60));
  EXPECT_EQ(f.status, 1) << f.out << f.err;
  EXPECT_NE(f.err.find("ended before the screenshot"), std::string::npos) << f.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ScreenshotScript, ScriptsStartedTogetherEachHaveTheirOwnDisplay) {
  // One waits for its picture while the others take theirs at once and end,
  // each taking its display server with it: the one still waiting saves its
  // picture on its own display.
  std::vector<std::thread> scripts;
  std::vector<testing::Finished> results(6);
  // Every stand-in is written before the first script starts: a file still
  // open for writing cannot be run by a child forked meanwhile.
  for (size_t i = 0; i < results.size(); ++i) {
    const fs::path standIn = folder_ / ("stand-in-" + std::to_string(i));
    std::ofstream(standIn) << "#!/bin/sh\nexec sleep 60\n";
    fs::permissions(standIn, fs::perms::owner_all);
  }
  for (size_t i = 0; i < results.size(); ++i) {
    const fs::path standIn = folder_ / ("stand-in-" + std::to_string(i));
    const fs::path out = folder_ / ("shot-" + std::to_string(i) + ".png");
    scripts.emplace_back([this, i, standIn, out, &results] {
      results[i] = testing::RunCommand({"/bin/bash", script_.string(), standIn.string(), out.string(),
                                        i == 0 ? "2" : "0"},
                                       std::chrono::seconds(60));
    });
  }
  for (std::thread& t : scripts) t.join();
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].status, 0) << results[i].out << results[i].err;
    EXPECT_TRUE(fs::exists(folder_ / ("shot-" + std::to_string(i) + ".png")));
  }
}

TEST_F(ScreenshotScript, DriverModesGiveASanitizerBuildTheLeakSuppressions) {
  // A build folder whose drivers and relay-sim are stand-ins: a driver
  // succeeds only when the leak check knows the suppressions file.
  const fs::path build = folder_ / "build";
  const std::string needsSuppressions =
      "case \"$LSAN_OPTIONS\" in *suppressions=*/tests/sanitizer/lsan.supp*) exit 0;; esac\n"
      "echo \"LSAN_OPTIONS=$LSAN_OPTIONS\" >&2; exit 1";
  StandInAt(build / "tools" / "relay-sim" / "relay-sim", "echo 'listening on 127.0.0.1:1'; exec sleep 60");
  StandInAt(build / "tools" / "screenshot-run" / "zentrova-screenshot-run", needsSuppressions);
  StandInAt(build / "tools" / "screenshot-tray" / "zentrova-screenshot-tray", needsSuppressions);
  const std::vector<std::vector<std::string>> modes = {
      {"--subscribe", "1", build.string(), (folder_ / "multi.png").string(), (folder_ / "single.png").string()},
      {"--tray", build.string(), (folder_ / "menu.png").string(), (folder_ / "browser.png").string()},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.front());
    std::vector<std::string> command = {"/usr/bin/env", "-u", "LSAN_OPTIONS", "/bin/bash", script_.string()};
    command.insert(command.end(), mode.begin(), mode.end());
    const auto f = testing::RunCommand(command, std::chrono::seconds(60));
    EXPECT_EQ(f.status, 0) << f.out << f.err;
  }
}

TEST_F(ScreenshotScript, RequeryModeHandsTheDriverItsFlagFolderRowsAndPicture) {
  // Stand-ins again: the driver succeeds only when called as the filter and
  // re-query pictures want it (flag, program folder, rows, picture).
  const fs::path build = folder_ / "build";
  const fs::path picture = folder_ / "main.png";
  StandInAt(build / "tools" / "relay-sim" / "relay-sim", "echo 'listening on 127.0.0.1:1'; exec sleep 60");
  StandInAt(build / "tools" / "screenshot-run" / "zentrova-screenshot-run",
         "[ $# -eq 4 ] && [ \"$1\" = --requery ] && [ -f \"$2/relay.cfg\" ] && [ \"$3\" = 7 ] && [ \"$4\" = \"" +
             picture.string() + "\" ] || { echo \"called with $*\" >&2; exit 1; }");
  const auto f = testing::RunCommand({"/bin/bash", script_.string(), "--requery", "7", build.string(), picture.string()},
                                     std::chrono::seconds(60));
  EXPECT_EQ(f.status, 0) << f.out << f.err;
}

}  // namespace
}  // namespace zentrova
