// Request signatures for the relay server: MD5 of the unsigned request text
// followed by the access key, as 32 lower-case hex digits, Base64-encoded
// (44 characters). The access key itself comes from relay_settings.h.
#pragma once

#include <string>
#include <string_view>

namespace zentrova {

// The signature of `text` (the caller has already appended the access key).
std::string SignRequest(std::string_view text);

// Standard Base64 (RFC 4648), no line breaks.
std::string EncodeBase64(std::string_view bytes);

// The digest of `bytes` as upper-case hex: type 0 or 1 MD5, 2 MD2, 3 MD4,
// 4 SHA-1, 5 SHA-256, 6 SHA-384, 7 SHA-512; empty for any other type.
std::string HashBytesWithCryptoApi(std::string_view bytes, int type);

// Upper-case hex, two digits per byte; with `compact` false each pair is
// followed by a blank, none at the very end.
std::string FormatBytesAsHex(std::string_view bytes, bool compact);

}  // namespace zentrova
