// SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104) and PBKDF2-HMAC-SHA-256
// (RFC 8018): the one-way digests of the security file's passwords.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using tSha256Digest = std::array<uint8_t, 32>;

class tSha256 {
 public:
  tSha256() { Reset(); }
  void Reset();
  void Update(const void* data, size_t n);
  void Update(std::string_view s) { Update(s.data(), s.size()); }
  tSha256Digest Final();  // the object is reset afterwards

  // The state after whole blocks only (HMAC keeps its padded key states).
  const std::array<uint32_t, 8>& State() const { return h_; }

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> h_{};
  std::array<uint8_t, 64> buffer_{};
  size_t used_ = 0;
  uint64_t length_ = 0;  // bytes hashed
};

tSha256Digest Sha256(std::string_view data);
tSha256Digest HmacSha256(std::string_view key, std::string_view data);

// `length` bytes derived from the password and salt by `iterations` rounds.
std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                      size_t length);

// Lower-case hexadecimal text of bytes.
std::string HexText(const uint8_t* bytes, size_t n);
template <size_t N>
std::string HexText(const std::array<uint8_t, N>& a) {
  return HexText(a.data(), N);
}
