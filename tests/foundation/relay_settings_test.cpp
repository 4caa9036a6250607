/*
 * Tests LoadRelaySettings, which reads relay.cfg from a given folder into host, two ports, a
 * signing key, an error text and a flag for loose file modes, together with SignRelayRequest,
 * which refuses any key that did not load cleanly. Each test gets its own empty folder, writes the
 * file through Write, and loads it. The later tests swap the file for links, FIFOs, folders,
 * oversized content and restricted modes, and check the message given for each case.
 */
#include "foundation/relay_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "foundation/signature.h"
#include "tests/support/unprivileged.h"

namespace zentrova {
namespace {

class RelaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the run's random seed and the test name, so no two tests in one run
    // share a folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("relay_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The binary stream writes CRLF bytes unchanged, and the temporary stream is closed at the end
  // of the statement, so the file is complete before any load.
  void Write(const std::string& content) { std::ofstream(folder_ / "relay.cfg", std::ios::binary) << content; }

  std::filesystem::path folder_;
};

TEST_F(RelaySettingsTest, ReadsAllLines) {
  // Lines ending in CRLF must load with no stray carriage return in the host, port or key values.
  Write("host=relay.example\r\nport=8088\r\ntable_port=8080\r\nkey=0123456789012345\r\n");
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_EQ(settings.error, "");
  EXPECT_EQ(settings.host, "relay.example");
  EXPECT_EQ(settings.port, 8088);
  EXPECT_EQ(settings.tablePort, 8080);
  ASSERT_TRUE(settings.key.IsUsable());
  const SignedRequest signedRequest = SignRelayRequest("{\"a\":1}", settings.key);
  ASSERT_TRUE(signedRequest.ok);
  // The relay signature is SignRequest over the body with the key appended, here {"a":1} followed
  // by the sixteen key digits.
  EXPECT_EQ(signedRequest.signature, SignRequest("{\"a\":1}0123456789012345"));
}

TEST_F(RelaySettingsTest, PortsDefault) {
  // With no port lines, the ports fall back to 88 and 80 with no error.
  Write("host=h\nkey=0123456789012345\n");
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_EQ(settings.port, 88);
  EXPECT_EQ(settings.tablePort, 80);
  EXPECT_EQ(settings.error, "");
}

TEST_F(RelaySettingsTest, BadKeysRefuseToSign) {
  // Each key here is refused: empty, 15 digits, 17 digits, 16 characters with a letter, and 16
  // with a space.
  const char* keys[] = {"", "123456789012345", "12345678901234567", "01234567890123a5", "0123456789 12345"};
  for (const char* key : keys) {
    Write(std::string("host=h\nkey=") + key + "\n");
    const RelaySettings settings = LoadRelaySettings(folder_);
    EXPECT_FALSE(settings.key.IsUsable()) << key;
    const SignedRequest signedRequest = SignRelayRequest("{}", settings.key);
    EXPECT_FALSE(signedRequest.ok) << key;
    EXPECT_EQ(signedRequest.signature, "");
    EXPECT_NE(signedRequest.error, "");
  }
  // A file with no key line at all must also make signing fail.
  Write("host=h\n");
  EXPECT_FALSE(SignRelayRequest("{}", LoadRelaySettings(folder_).key).ok);
}

// Nothing is written, so relay.cfg is absent, and the signing error must still name the file.
TEST_F(RelaySettingsTest, MissingFileIsAClearError) {
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_EQ(settings.host, "");
  const SignedRequest signedRequest = SignRelayRequest("{}", settings.key);
  EXPECT_FALSE(signedRequest.ok);
  EXPECT_NE(signedRequest.error.find("relay.cfg"), std::string::npos);
}

TEST_F(RelaySettingsTest, ErrorsNeverQuoteTheKey) {
  // Both lines are bad: the key has 17 digits and the port is out of range. The port keeps its
  // default of 88, and no message may echo a run of the key's digits.
  Write("key=98765432109876543\nport=99999\n");
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_NE(settings.error, "");
  EXPECT_EQ(settings.port, 88);
  EXPECT_EQ(settings.key.Problem().find("9876543210"), std::string::npos);
  EXPECT_EQ(SignRelayRequest("{}", settings.key).error.find("9876543210"), std::string::npos);
}

// What is wrong with relay.cfg is said as it is; the file is looked at before
// it is opened, so a FIFO in its place is refused rather than waited on.
TEST_F(RelaySettingsTest, SaysWhatIsWrongWithTheFile) {
  const auto path = folder_ / "relay.cfg";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  };
  // The oversized case writes valid lines plus a comment line of kMaxRelaySettingsBytes
  // characters, so the file is sure to pass the limit.
  const Case cases[] = {
      {"missing", [] {}, "missing"},
      {"dangling link", [&] { std::filesystem::create_symlink(folder_ / "gone.cfg", path); }, "does not exist"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
      {"folder", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
      {"over 64 KiB",
       [&] { Write("host=h\nkey=0123456789012345\n#" + std::string(kMaxRelaySettingsBytes, 'x') + "\n"); },
       "larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    // Clears whatever the previous case left at the path, whether a file, link, FIFO or folder.
    std::filesystem::remove_all(path);
    c.make();
    const RelaySettings settings = LoadRelaySettings(folder_);
    EXPECT_NE(settings.error.find(c.says), std::string::npos) << c.what << ": " << settings.error;
    EXPECT_EQ(settings.host, "") << c.what;
    EXPECT_FALSE(settings.key.IsUsable()) << c.what;
    // The key's Problem is the load error itself, so a later signing attempt reports the file's
    // fault.
    EXPECT_EQ(settings.key.Problem(), settings.error) << c.what;
  }
  // A link to a good file is a good file; exactly 64 KiB is allowed.
  std::filesystem::remove_all(path);
  std::string content = "host=h\nkey=0123456789012345\n#";
  // The header is 29 bytes. Adding max - 29 - 1 x's and a newline makes the file exactly
  // kMaxRelaySettingsBytes long.
  content += std::string(kMaxRelaySettingsBytes - content.size() - 1, 'x') + "\n";
  { std::ofstream(folder_ / "real.cfg", std::ios::binary) << content; }
  std::filesystem::create_symlink(folder_ / "real.cfg", path);
  const RelaySettings linked = LoadRelaySettings(folder_);
  EXPECT_EQ(linked.error, "");
  EXPECT_EQ(linked.host, "h");
  EXPECT_TRUE(linked.key.IsUsable());
}

// Run as an ordinary user even when the suite runs as root, who reads every file.
TEST_F(RelaySettingsTest, AnUnreadableFileOrFolderIsSaidToBeSo) {
  Write("host=h\nkey=0123456789012345\n");
  // Returning the error text makes it the unprivileged run's output, which the checks below
  // search.
  const auto load = [this] { return LoadRelaySettings(folder_).error; };
  std::filesystem::permissions(folder_ / "relay.cfg", std::filesystem::perms::none);
  const auto unreadableFile = test_support::RunUnprivileged(folder_, load);
  ASSERT_TRUE(unreadableFile.ran) << unreadableFile.error;
  EXPECT_NE(unreadableFile.output.find("cannot be read"), std::string::npos) << unreadableFile.output;
  std::filesystem::permissions(folder_ / "relay.cfg", std::filesystem::perms::owner_read);
  // A folder with read but no execute permission can be listed but not searched, so the file
  // inside cannot be reached.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_read);
  const auto unreachableFolder = test_support::RunUnprivileged(folder_, load);
  // Permissions are restored before the assertions, so TearDown can still remove the folder if one
  // of them fails.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  ASSERT_TRUE(unreachableFolder.ran) << unreachableFolder.error;
  EXPECT_NE(unreachableFolder.output.find("cannot be reached"), std::string::npos) << unreachableFolder.output;
  // The same file, readable again, loads: the messages above came from the permissions.
  std::filesystem::permissions(folder_ / "relay.cfg", std::filesystem::perms::owner_read);
  const auto readable = test_support::RunUnprivileged(folder_, load);
  ASSERT_TRUE(readable.ran) << readable.error;
  EXPECT_EQ(readable.output, "");
}

// The key is a secret: a file that group or others may read is noted (and still used).
TEST_F(RelaySettingsTest, NotesAFileOthersMayRead) {
  Write("host=h\nkey=0123456789012345\n");
  // A mode is flagged when any group or other bit is set, even write-only 0620. Owner-only modes
  // 0600 and 0400 are not flagged.
  for (const auto& [mode, others] : {std::pair{0600, false}, std::pair{0400, false}, std::pair{0640, true},
                                    std::pair{0604, true}, std::pair{0644, true}, std::pair{0620, true}}) {
    ASSERT_EQ(::chmod((folder_ / "relay.cfg").c_str(), mode), 0);
    const RelaySettings settings = LoadRelaySettings(folder_);
    EXPECT_EQ(settings.othersMayRead, others) << std::oct << mode;
    EXPECT_EQ(settings.error, "");
    EXPECT_TRUE(settings.key.IsUsable());
  }
  // The warning text must tell the user to run chmod 600.
  EXPECT_NE(OthersMayReadWarning().find("chmod 600"), std::string::npos);
}

}  // namespace
}  // namespace zentrova
