#include "foundation/signature.h"

#include <openssl/evp.h>

#include <cctype>

#include "foundation/md_digests.h"

namespace zentrova {

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = left > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const auto b2 = left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
    out.push_back(kAlphabet[b0 >> 2]);
    out.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
    out.push_back(left > 2 ? kAlphabet[b2 & 63] : '=');
  }
  return out;
}

std::string FormatBytesAsHex(std::string_view bytes, bool compact) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
    if (!compact) out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace {

// The digest by name, looked up once: a lookup per call goes through the
// crypto library's shared method store and its locks, which every worker
// thread of a query run would otherwise queue on for each request.
const EVP_MD* FetchedDigest(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md;  // kept for the life of the process
}

}  // namespace

std::string HashBytesWithCryptoApi(std::string_view bytes, int type) {
  const EVP_MD* md = nullptr;
  switch (type) {
    case 0:
    case 1: {
      static const EVP_MD* const md5 = FetchedDigest("MD5");
      md = md5;
      break;
    }
    case 2:
    case 3: {
      // MD2 and MD4 live outside the crypto library's default provider.
      const Digest16 digest = type == 2 ? Md2Digest(bytes) : Md4Digest(bytes);
      return FormatBytesAsHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), true);
    }
    case 4: md = EVP_sha1(); break;
    case 5: md = EVP_sha256(); break;
    case 6: md = EVP_sha384(); break;
    case 7: md = EVP_sha512(); break;
    default: return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (md == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) != 1) {
    return {};
  }
  return FormatBytesAsHex(std::string_view(reinterpret_cast<const char*>(digest), length), true);
}

std::string SignRequest(std::string_view text) {
  std::string hex = HashBytesWithCryptoApi(text, 1);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return EncodeBase64(hex);
}

}  // namespace zentrova
