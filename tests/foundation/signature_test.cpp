/*
 * Checks the hashing, signing and encoding helpers against known digests. SignRequest is Base64
 * over the lowercase hex MD5 of its input, HashBytesWithCryptoApi returns uppercase hex chosen by
 * a hash type number, and FormatBytesAsHex and EncodeBase64 are checked directly.
 */
#include "foundation/signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace zentrova {
namespace {

TEST(Signature, WorkedExample) {
  EXPECT_EQ(HashBytesWithCryptoApi("abc", 1), "900150983CD24FB0D6963F7D28E17F72");
  // SignRequest encodes the lowercase hex text, not the raw digest bytes, as the next test's
  // comparisons show.
  EXPECT_EQ(SignRequest("abc"), "OTAwMTUwOTgzY2QyNGZiMGQ2OTYzZjdkMjhlMTdmNzI=");
}

TEST(Signature, ShapeAndSensitivity) {
  const std::string json = "{\"code\":\"SF\",\"num\":\"\xB2\xE2\xCA\xD4\"}1234567890123456";
  const std::string signature = SignRequest(json);
  // 32 hex characters give 11 Base64 groups, which is 44 characters. Since 32 mod 3 is 2, the last
  // group has a single '=' at index 43.
  EXPECT_EQ(signature.size(), 44u);
  EXPECT_EQ(signature.find('='), 43u);
  EXPECT_EQ(signature.find_first_of("\r\n "), std::string::npos);
  EXPECT_NE(SignRequest(json + " "), signature);
  // The signature covers the exact text, so the same keys in another order sign differently.
  EXPECT_NE(SignRequest("{\"num\":\"1\",\"code\":\"SF\"}"), SignRequest("{\"code\":\"SF\",\"num\":\"1\"}"));
  // The empty text has a digest too (d41d8cd9...).
  EXPECT_EQ(SignRequest(""), EncodeBase64("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(Signature, DigestKeepsLeadingZeros) {
  // MD5("a") = 0cc175b9c0f1b6a831c399e269772661: its first byte is below 16.
  EXPECT_EQ(HashBytesWithCryptoApi("a", 0), "0CC175B9C0F1B6A831C399E269772661");
  // Two hex digits are kept for every byte, so a leading zero digit is not dropped.
  EXPECT_EQ(SignRequest("a"), EncodeBase64("0cc175b9c0f1b6a831c399e269772661"));
}

// Types 0 and 1 agree, and types 4 to 7 give 40, 64, 96 and 128 hex digits. Types 8 and -1 are out
// of range and give an empty string.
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

// The test suites of RFC 1319 (MD2) and RFC 1320 (MD4), through the hash types.
TEST(Signature, Md2AndMd4HashTypesGiveTheRfcDigests) {
  struct Case {
    std::string input;
    const char* md2;
    const char* md4;
  } cases[] = {
      {"", "8350E5A3E24C153DF2275C9F80692773", "31D6CFE0D16AE931B73C59D7E0C089C0"},
      {"a", "32EC01EC4A6DAC72C0AB96FB34C0B5D1", "BDE52CB31DE33E46245E05FBDBD6FB24"},
      {"abc", "DA853B0D3F88D99B30283A69E6DED6BB", "A448017AAF21D8525FC10AE87AA6729D"},
      {"message digest", "AB4F496BFB2A530B219FF33031FE06B0", "D9130A8164549FE818874806E1C7014B"},
      {"abcdefghijklmnopqrstuvwxyz", "4E8DDFF3650292AB5A4108C3AA47940B", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "DA33DEF2A42DF13975352846C30338CD",
       "043F8582F241DB351CE627E153E7F0E4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "D5976F79D83D3A0DC9806C3C66F3EFD8", "E33B4DDC9C38F2199C3E7B164FCC0536"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HashBytesWithCryptoApi(c.input, 2), c.md2) << c.input;
    EXPECT_EQ(HashBytesWithCryptoApi(c.input, 3), c.md4) << c.input;
  }
}

// Every length across the padding edges (55, 56, 64 bytes and their
// multiples) against the crypto library's own MD4, where its legacy provider
// is installed; in a library context of its own, so the rest of the process
// keeps the default provider.
TEST(Signature, Md4MatchesTheCryptoLibraryAtEveryLength) {
  // A private context loads the legacy provider without changing the process default. If the
  // provider or MD4 is unavailable, the test frees what it made and skips.
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  ASSERT_NE(context, nullptr);
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  EVP_MD* md4 = legacy ? EVP_MD_fetch(context, "MD4", nullptr) : nullptr;
  if (md4 == nullptr) {
    if (legacy) OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(context);
    GTEST_SKIP() << "the crypto library offers no MD4 here";
  }
  std::string input;
  // The input of length n is hashed before its next byte is added, so every length from 0 to 200
  // is checked once.
  for (size_t n = 0; n <= 200; ++n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(input.data(), input.size(), digest, &length, md4, nullptr), 1);
    EXPECT_EQ(HashBytesWithCryptoApi(input, 3),
              FormatBytesAsHex(std::string_view(reinterpret_cast<const char*>(digest), length), true))
        << n;
    // The byte value is n * 37 + 11, truncated to a char, so the bytes vary and wrap past 255.
    input.push_back(static_cast<char>(n * 37 + 11));
  }
  // Frees in reverse order of creation: the digest, then the provider, then the context.
  EVP_MD_free(md4);
  OSSL_PROVIDER_unload(legacy);
  OSSL_LIB_CTX_free(context);
}

TEST(Base64, PaddingTable) {
  // One input byte gives two '=' and two give one. The last case covers an embedded NUL and the
  // '/' and '+' characters.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xFF\x00\xFE", 3), "/wD+"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeBase64(in), out) << in;
}

TEST(HexText, CompactAndSpaced) {
  const std::string bytes("\x0A\xFF\x00", 3);
  // True gives uppercase pairs with no separator, false puts single spaces between them, and empty
  // input gives empty output with no space.
  EXPECT_EQ(FormatBytesAsHex(bytes, true), "0AFF00");
  EXPECT_EQ(FormatBytesAsHex(bytes, false), "0A FF 00");
  EXPECT_EQ(FormatBytesAsHex("", false), "");
}

}  // namespace
}  // namespace zentrova
