/*
 * Computes the MD2 and MD4 digests of a byte string, each as 16 bytes. Md2Digest pads the input to
 * whole 16-byte blocks and folds every block into a running checksum and a 48-byte state. It then
 * processes the checksum itself as one last block, and the digest is the first 16 state bytes.
 * Md4Digest feeds 64-byte blocks through Md4Block, which updates four 32-bit words, then pads the
 * final block with 0x80, zeros and the bit length. Neither keeps state between calls.
 */
#include "foundation/md_digests.h"

#include <cstring>

namespace zentrova {

namespace {

// RFC 1319's permutation of 0..255 built from the digits of pi.
constexpr uint8_t kPiSubst[256] = {
     41,  46,  67, 201, 162, 216, 124,   1,  61,  54,  84, 161, 236, 240,   6,  19,
     98, 167,   5, 243, 192, 199, 115, 140, 152, 147,  43, 217, 188,  76, 130, 202,
     30, 155,  87,  60, 253, 212, 224,  22, 103,  66, 111,  24, 138,  23, 229,  18,
    190,  78, 196, 214, 218, 158, 222,  73, 160, 251, 245, 142, 187,  47, 238, 122,
    169, 104, 121, 145,  21, 178,   7,  63, 148, 194,  16, 137,  11,  34,  95,  33,
    128, 127,  93, 154,  90, 144,  50,  39,  53,  62, 204, 231, 191, 247, 151,   3,
    255,  25,  48, 179,  72, 165, 181, 209, 215,  94, 146,  42, 172,  86, 170, 198,
     79, 184,  56, 210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116,   4, 241,
     69, 157, 112,  89, 100, 113, 135,  32, 134,  91, 207, 101, 230,  45, 168,   2,
     27,  96,  37, 173, 174, 176, 185, 246,  28,  70,  97, 105,  52,  64, 126,  15,
     85,  71, 163,  35, 221,  81, 175,  58, 195,  92, 249, 206, 186, 197, 234,  38,
     44,  83,  13, 110, 133,  40, 132,   9, 211, 223, 205, 244,  65, 129,  77,  82,
    106, 220,  55, 200, 108, 193, 171, 250,  36, 225, 123,   8,  12, 189, 177,  74,
    120, 136, 149, 139, 227,  99, 232, 109, 233, 203, 213, 254,  59,   0,  29,  57,
    242, 239, 183,  14, 102,  88, 208, 228, 166, 119, 114, 248, 235, 117,  75,  10,
     49,  68,  80, 180, 143, 237,  31,  26, 219, 153, 141,  51, 159,  17, 131,  20,
};

// True only when no value repeats: 256 distinct bytes in 256 slots means each of 0..255 appears
// exactly once.
constexpr bool IsPermutation(const uint8_t (&table)[256]) {
  bool seen[256] = {};
  for (uint8_t v : table) {
    if (seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
// A mistyped table entry stops the build instead of giving wrong digests.
static_assert(IsPermutation(kPiSubst));

}  // namespace

Digest16 Md2Digest(std::string_view bytes) {
  // Pad to a multiple of 16 with i bytes of value i (16 when already aligned).
  const size_t padding = 16 - bytes.size() % 16;
  std::string_view rest = bytes;
  // Bytes 0..15 hold the running digest, 16..31 the current block and 32..47 their XOR.
  uint8_t state[48] = {};
  uint8_t checksum[16] = {};
  // Carries the last checksum byte from one block into the next, so the checksum depends on every
  // block in order.
  uint8_t last = 0;
  auto processBlock = [&](const uint8_t* block) {
    for (int j = 0; j < 16; ++j) {
      state[16 + j] = block[j];
      state[32 + j] = static_cast<uint8_t>(state[16 + j] ^ state[j]);
    }
    uint8_t t = 0;
    for (int round = 0; round < 18; ++round) {
      // t chains each substituted byte into the next one, and after each round it is raised by the
      // round number.
      for (uint8_t& s : state) t = s ^= kPiSubst[t];
      t = static_cast<uint8_t>(t + round);
    }
  };
  auto addToChecksum = [&](const uint8_t* block) {
    for (int j = 0; j < 16; ++j) last = checksum[j] ^= kPiSubst[block[j] ^ last];
  };
  while (rest.size() >= 16) {
    const auto* block = reinterpret_cast<const uint8_t*>(rest.data());
    addToChecksum(block);
    processBlock(block);
    rest.remove_prefix(16);
  }
  uint8_t tail[16];
  std::memcpy(tail, rest.data(), rest.size());
  // rest.size() plus padding is always 16. For 20 bytes, one block is processed above, 4 bytes
  // remain and 12 bytes of value 12 follow; for 32 bytes, rest is empty and a whole block of 16s
  // is added.
  std::memset(tail + rest.size(), static_cast<int>(padding), padding);
  addToChecksum(tail);
  processBlock(tail);
  // The checksum must be complete, padded tail included, before it is processed as the final
  // block.
  processBlock(checksum);
  Digest16 digest;
  std::memcpy(digest.data(), state, 16);
  return digest;
}

namespace {

// n must be 1..31, because a shift by 32 is undefined; every call here uses 3 to 19.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Md4Block(uint32_t (&h)[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are read little endian: bytes 01 02 03 04 give 0x04030201.
    x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto hh = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  // Round 1: x[k], shifts 3 7 11 19.
  for (int i = 0; i < 16; i += 4) {
    a = RotateLeft(a + f(b, c, d) + x[i], 3);
    d = RotateLeft(d + f(a, b, c) + x[i + 1], 7);
    c = RotateLeft(c + f(d, a, b) + x[i + 2], 11);
    b = RotateLeft(b + f(c, d, a) + x[i + 3], 19);
  }
  // Round 2: columns, shifts 3 5 9 13.
  for (int i = 0; i < 4; ++i) {
    a = RotateLeft(a + g(b, c, d) + x[i] + 0x5A827999u, 3);
    d = RotateLeft(d + g(a, b, c) + x[i + 4] + 0x5A827999u, 5);
    c = RotateLeft(c + g(d, a, b) + x[i + 8] + 0x5A827999u, 9);
    b = RotateLeft(b + g(c, d, a) + x[i + 12] + 0x5A827999u, 13);
  }
  // Round 3: bit-reversed order 0 2 1 3, shifts 3 9 11 15.
  for (int i : {0, 2, 1, 3}) {
    a = RotateLeft(a + hh(b, c, d) + x[i] + 0x6ED9EBA1u, 3);
    d = RotateLeft(d + hh(a, b, c) + x[i + 8] + 0x6ED9EBA1u, 9);
    c = RotateLeft(c + hh(d, a, b) + x[i + 4] + 0x6ED9EBA1u, 11);
    b = RotateLeft(b + hh(c, d, a) + x[i + 12] + 0x6ED9EBA1u, 15);
  }
  // Adding this block's result to the previous words chains the blocks together.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

}  // namespace

Digest16 Md4Digest(std::string_view bytes) {
  uint32_t h[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  while (left >= 64) {
    Md4Block(h, data);
    data += 64;
    left -= 64;
  }
  // The final block(s): 0x80, zeros, then the length in bits (little endian).
  uint8_t tail[128] = {};
  // tail starts zeroed, so everything between the 0x80 byte and the length stays zero.
  std::memcpy(tail, data, left);
  tail[left] = 0x80;
  // The 0x80 byte and the 8 length bytes must fit after the data. 55 leftover bytes fill one block
  // exactly (0x80 at 55, length at 56..63), while 56 or more need a second block.
  const size_t tailSize = left < 56 ? 64 : 128;
  // The length is taken modulo 2^64 bits.
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8u;
  for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  Md4Block(h, tail);
  if (tailSize == 128) Md4Block(h, tail + 64);
  Digest16 digest;
  // Each word is written out low byte first.
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(h[i] >> (8 * k));
  }
  return digest;
}

}  // namespace zentrova
