// The little-endian byte codec of the stored files: 16- and 32-bit numbers,
// signed and unsigned, read from and written to byte buffers. Every file
// format of the suite stores its numbers this way; the routines take the
// address of the first byte and never check bounds (the caller has).
#pragma once
#include <cstdint>

inline uint16_t GetUInt16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t GetInt16LE(const uint8_t* p) { return static_cast<int16_t>(GetUInt16LE(p)); }
inline uint32_t GetUInt32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetInt32LE(const uint8_t* p) { return static_cast<int32_t>(GetUInt32LE(p)); }

inline void PutUInt16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutInt16LE(uint8_t* p, int16_t v) { PutUInt16LE(p, static_cast<uint16_t>(v)); }
inline void PutUInt32LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutInt32LE(uint8_t* p, int32_t v) { PutUInt32LE(p, static_cast<uint32_t>(v)); }

// The same on character buffers (record images held in std::string).
inline const uint8_t* AsBytes(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
inline uint8_t* AsBytes(char* p) { return reinterpret_cast<uint8_t*>(p); }
inline uint16_t GetUInt16LE(const char* p) { return GetUInt16LE(AsBytes(p)); }
inline int16_t GetInt16LE(const char* p) { return GetInt16LE(AsBytes(p)); }
inline uint32_t GetUInt32LE(const char* p) { return GetUInt32LE(AsBytes(p)); }
inline int32_t GetInt32LE(const char* p) { return GetInt32LE(AsBytes(p)); }
inline void PutUInt16LE(char* p, uint16_t v) { PutUInt16LE(AsBytes(p), v); }
inline void PutInt16LE(char* p, int16_t v) { PutInt16LE(AsBytes(p), v); }
inline void PutUInt32LE(char* p, uint32_t v) { PutUInt32LE(AsBytes(p), v); }
inline void PutInt32LE(char* p, int32_t v) { PutInt32LE(AsBytes(p), v); }
