// The program's images and icon: sizes and formats as the pages and the
// Windows build expect them (drawn by web/art/draw.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "support/files.h"

namespace {

uint32_t be32(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

uint32_t le32(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

uint16_t le16(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

const std::string kPngSig = "\x89PNG\r\n\x1a\n";

// Checks the PNG header: square of side n, 8 bits a channel, RGBA.
void expectRgbaPng(const std::string& png, uint32_t n) {
  ASSERT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), kPngSig);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(png, 16), n);
  EXPECT_EQ(be32(png, 20), n);
  EXPECT_EQ(uint8_t(png[24]), 8);  // bit depth
  EXPECT_EQ(uint8_t(png[25]), 6);  // colour type: RGBA
}

TEST(Art, EmblemIs192SquareRgba) {
  expectRgbaPng(testing_support::sourceFile("web/emblem.png"), 192);
}

TEST(Art, LogoIs256SquareRgba) { expectRgbaPng(testing_support::sourceFile("web/logo.png"), 256); }

TEST(Art, IconHoldsTheLogoAtSixSizes) {
  std::string ico = testing_support::sourceFile("web/art/logo.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le16(ico, 0), 0);
  EXPECT_EQ(le16(ico, 2), 1);  // icon
  ASSERT_EQ(le16(ico, 4), 6);
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  std::set<int> sizes;
  for (int k = 0; k < 6; ++k) {
    size_t e = 6 + 16 * k;
    int w = uint8_t(ico[e]) ? uint8_t(ico[e]) : 256;
    int h = uint8_t(ico[e + 1]) ? uint8_t(ico[e + 1]) : 256;
    EXPECT_EQ(w, h);
    EXPECT_EQ(le16(ico, e + 6), 32);  // bits a pixel
    uint32_t len = le32(ico, e + 8), off = le32(ico, e + 12);
    ASSERT_LE(size_t(off) + len, ico.size());
    std::string img = ico.substr(off, len);
    if (w == 256) {
      expectRgbaPng(img, 256);
    } else if (img.substr(0, 8) == kPngSig) {
      expectRgbaPng(img, uint32_t(w));
    } else {
      ASSERT_GE(img.size(), 40u);
      EXPECT_EQ(le32(img, 4), uint32_t(w));
      EXPECT_EQ(le32(img, 8), uint32_t(2 * w));  // colour rows and mask rows
    }
    sizes.insert(w);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
}

}  // namespace
