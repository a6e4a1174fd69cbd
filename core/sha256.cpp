/*
 * Computes SHA-256 and builds HMAC and PBKDF2 on top of it. Update gathers input into 64-byte
 * blocks and passes each to Block, which mixes it into the state h_; Final pads the message, gives
 * the digest and resets the object. tHmacKey stores two states that have already taken in the key,
 * and Pbkdf2HmacSha256 calls its Mac once per round, so the key is prepared once for a whole
 * derivation.
 */
#include "core/sha256.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n has to lie between 1 and 31, since a shift by 32 is undefined; the callers here use 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void tSha256::Reset() {
  h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  used_ = 0;
  length_ = 0;
}

void tSha256::Block(const uint8_t* p) {
  uint32_t w[64];
  // Words are read with the highest byte first whatever the machine's byte order: 61 62 63 80
  // becomes 0x61626380.
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) |
           uint32_t(p[4 * i + 3]);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    // The sums are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    uint32_t t1 = h + s1 + ch + kRound[i] + w[i];
    uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + maj;
    // The letters move from the last to the first so that each takes its neighbour's old value;
    // another order would overwrite values still needed.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the previous state, not replacing it, chains each block to those before it.
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void tSha256::Update(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += n;
  if (used_ > 0) {
    // Tops up a partly filled buffer first. With 60 bytes waiting and 10 new ones, 4 complete the
    // block and the other 6 are buffered below.
    size_t take = std::min(n, 64 - used_);
    std::memcpy(buffer_.data() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    if (used_ < 64) return;
    Block(buffer_.data());
    used_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory, so at most 63 bytes remain to be
  // buffered.
  while (n >= 64) {
    Block(p);
    p += 64;
    n -= 64;
  }
  if (n > 0) {
    std::memcpy(buffer_.data(), p, n);
    used_ = n;
  }
}

tSha256Digest tSha256::Final() {
  // Taken before the padding, because the Update calls below add to length_ as well.
  uint64_t bits = length_ * 8;
  uint8_t pad = 0x80;
  // After this byte, zeros run up to position 56, leaving 8 bytes for the bit count. A 3-byte
  // message gets 52 zeros and fits one block; a 60-byte message gets 59 and spills into a second.
  Update(&pad, 1);
  uint8_t zero = 0;
  while (used_ != 56) Update(&zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(len, 8);
  tSha256Digest out;
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<uint8_t>(h_[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(h_[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(h_[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(h_[i]);
  }
  Reset();
  return out;
}

tSha256Digest Sha256(std::string_view data) {
  tSha256 s;
  s.Update(data);
  return s.Final();
}

namespace {

// The inner and outer hash states after the padded key, reused for every
// message under the same key.
struct tHmacKey {
  tSha256 inner, outer;
  explicit tHmacKey(std::string_view key) {
    std::array<uint8_t, 64> k{};
    // A key over 64 bytes is replaced by its 32-byte digest; a shorter one keeps the zeros already
    // in k.
    if (key.size() > 64) {
      tSha256Digest d = Sha256(key);
      std::memcpy(k.data(), d.data(), d.size());
    } else {
      std::memcpy(k.data(), key.data(), key.size());
    }
    std::array<uint8_t, 64> pad;
    for (size_t i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    inner.Update(pad.data(), pad.size());
    for (size_t i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    outer.Update(pad.data(), pad.size());
  }
  tSha256Digest Mac(const void* data, size_t n) const {
    // Working on copies leaves the stored states untouched, so Mac can be called repeatedly. For a
    // 32-byte message this costs two blocks instead of four.
    tSha256 i = inner;
    i.Update(data, n);
    tSha256Digest d = i.Final();
    tSha256 o = outer;
    o.Update(d.data(), d.size());
    return o.Final();
  }
};

}  // namespace

tSha256Digest HmacSha256(std::string_view key, std::string_view data) {
  return tHmacKey(key).Mac(data.data(), data.size());
}

std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                      size_t length) {
  std::vector<uint8_t> out;
  out.reserve(length);
  tHmacKey key(password);
  std::string first(salt);
  first.resize(salt.size() + 4);
  // Each pass yields up to 32 bytes from the salt followed by a big-endian block number counted
  // from 1. A length of 40 takes two passes and drops 24 bytes of the second.
  for (uint32_t block = 1; out.size() < length; ++block) {
    first[salt.size()] = static_cast<char>(block >> 24);
    first[salt.size() + 1] = static_cast<char>(block >> 16);
    first[salt.size() + 2] = static_cast<char>(block >> 8);
    first[salt.size() + 3] = static_cast<char>(block);
    tSha256Digest u = key.Mac(first.data(), first.size());
    tSha256Digest t = u;
    // Counting starts at 1 because the Mac above was the first round; 0 iterations therefore give
    // the same result as 1.
    for (uint32_t i = 1; i < iterations; ++i) {
      u = key.Mac(u.data(), u.size());
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    for (size_t j = 0; j < t.size() && out.size() < length; ++j) out.push_back(t[j]);
  }
  return out;
}

std::string HexText(const uint8_t* bytes, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}
