#include "foundation/relay_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/signature.h"

namespace zentrova {
namespace {

class RelaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("relay_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void Write(const std::string& content) { std::ofstream(folder_ / "relay.cfg", std::ios::binary) << content; }

  std::filesystem::path folder_;
};

TEST_F(RelaySettingsTest, ReadsAllLines) {
  Write("host=relay.example\r\nport=8088\r\ntable_port=8080\r\nkey=0123456789012345\r\n");
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_EQ(settings.error, "");
  EXPECT_EQ(settings.host, "relay.example");
  EXPECT_EQ(settings.port, 8088);
  EXPECT_EQ(settings.tablePort, 8080);
  ASSERT_TRUE(settings.key.IsUsable());
  const SignedRequest signedRequest = SignRelayRequest("{\"a\":1}", settings.key);
  ASSERT_TRUE(signedRequest.ok);
  EXPECT_EQ(signedRequest.signature, SignRequest("{\"a\":1}0123456789012345"));
}

TEST_F(RelaySettingsTest, PortsDefault) {
  Write("host=h\nkey=0123456789012345\n");
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_EQ(settings.port, 88);
  EXPECT_EQ(settings.tablePort, 80);
  EXPECT_EQ(settings.error, "");
}

TEST_F(RelaySettingsTest, BadKeysRefuseToSign) {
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
  Write("host=h\n");
  EXPECT_FALSE(SignRelayRequest("{}", LoadRelaySettings(folder_).key).ok);
}

TEST_F(RelaySettingsTest, MissingFileIsAClearError) {
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_EQ(settings.host, "");
  const SignedRequest signedRequest = SignRelayRequest("{}", settings.key);
  EXPECT_FALSE(signedRequest.ok);
  EXPECT_NE(signedRequest.error.find("relay.cfg"), std::string::npos);
}

TEST_F(RelaySettingsTest, ErrorsNeverQuoteTheKey) {
  Write("key=98765432109876543\nport=99999\n");
  const RelaySettings settings = LoadRelaySettings(folder_);
  EXPECT_NE(settings.error, "");
  EXPECT_EQ(settings.port, 88);
  EXPECT_EQ(settings.key.Problem().find("9876543210"), std::string::npos);
  EXPECT_EQ(SignRelayRequest("{}", settings.key).error.find("9876543210"), std::string::npos);
}

}  // namespace
}  // namespace zentrova
