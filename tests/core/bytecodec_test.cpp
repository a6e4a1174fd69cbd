// The little-endian byte codec: known byte images and round trips at the
// limits of each width, on both buffer types.
#include "core/bytecodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(ByteCodec, KnownImages) {
  uint8_t b[4] = {};
  PutInt32LE(b, 0x12345678);
  EXPECT_EQ(b[0], 0x78);
  EXPECT_EQ(b[1], 0x56);
  EXPECT_EQ(b[2], 0x34);
  EXPECT_EQ(b[3], 0x12);
  PutInt16LE(b, -2);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(GetUInt16LE(b), 0xFFFE);
  EXPECT_EQ(GetInt16LE(b), -2);
}

TEST(ByteCodec, RoundTripsAtTheLimits) {
  std::string image(4, '\0');
  for (int32_t v : {INT32_MIN, -1, 0, 1, 255, 256, 65535, INT32_MAX}) {
    PutInt32LE(image.data(), v);
    EXPECT_EQ(GetInt32LE(image.data()), v);
    EXPECT_EQ(GetUInt32LE(image.data()), static_cast<uint32_t>(v));
  }
  for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
    PutUInt16LE(image.data(), v);
    EXPECT_EQ(GetUInt16LE(image.data()), v);
    EXPECT_EQ(GetInt16LE(image.data()), static_cast<int16_t>(v));
  }
}
