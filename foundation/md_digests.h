// The MD2 (RFC 1319) and MD4 (RFC 1320) digests, which the crypto library of
// the platform no longer offers by default; HashBytesWithCryptoApi uses them
// for its types 2 and 3. Neither is fit for anything that needs security:
// they exist only so that every hash type gives its digest.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zentrova {

using Digest16 = std::array<uint8_t, 16>;

Digest16 Md2Digest(std::string_view bytes);
Digest16 Md4Digest(std::string_view bytes);

}  // namespace zentrova
