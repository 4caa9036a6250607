#include "foundation/signature.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

TEST(Signature, WorkedExample) {
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 1), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(SignRequest("abc"), "OTAwMTUwOTgzY2QyNGZiMGQ2OTYzZjdkMjhlMTdmNzI=");
}

TEST(Signature, ShapeAndSensitivity) {
  const std::string json = "{\"code\":\"SF\",\"num\":\"\xB2\xE2\xCA\xD4\"}1234567890123456";
  const std::string signature = SignRequest(json);
  EXPECT_EQ(signature.size(), 44u);
  EXPECT_EQ(signature.find('='), 43u);
  EXPECT_EQ(signature.find_first_of("\r\n "), std::string::npos);
  EXPECT_NE(SignRequest(json + " "), signature);
  EXPECT_NE(SignRequest("{\"num\":\"1\",\"code\":\"SF\"}"), SignRequest("{\"code\":\"SF\",\"num\":\"1\"}"));
  // The empty text has a digest too (d41d8cd9...).
  EXPECT_EQ(SignRequest(""), EncodeBase64("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(Signature, DigestKeepsLeadingZeros) {
  // MD5("a") = 0cc175b9c0f1b6a831c399e269772661: its first byte is below 16.
  EXPECT_EQ(HashBytesWithCryptoApi("a", 0), "0CC175B9C0F1B6A831C399E269772661");
  EXPECT_EQ(SignRequest("a"), EncodeBase64("0cc175b9c0f1b6a831c399e269772661"));
}

TEST(Signature, HashTypes) {
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 0), HashBytesWithCryptoApi("abc", 1));
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 4), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 5),
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 6).size(), 96u);
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 7).size(), 128u);
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 8), "");
  EXPECT_EQ(HashBytesWithCryptoApi("abc", -1), "");
}

TEST(Base64, PaddingTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xFF\x00\xFE", 3), "/wD+"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeBase64(in), out) << in;
}

TEST(HexText, CompactAndSpaced) {
  const std::string bytes("\x0A\xFF\x00", 3);
  EXPECT_EQ(FormatBytesAsHex(bytes, true), "0AFF00");
  EXPECT_EQ(FormatBytesAsHex(bytes, false), "0A FF 00");
  EXPECT_EQ(FormatBytesAsHex("", false), "");
}

}  // namespace
}  // namespace zentrova
