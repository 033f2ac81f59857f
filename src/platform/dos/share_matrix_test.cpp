#include "platform/dos/share_matrix.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"

namespace {
// The fifteen modes in the order of the table below.
constexpr uint8_t kModes[15] = {
    0x00, 0x01, 0x02,  // compatibility
    0x10, 0x11, 0x12,  // deny all
    0x20, 0x21, 0x22,  // deny write
    0x30, 0x31, 0x32,  // deny read
    0x40, 0x41, 0x42,  // deny none
};

// Row: the handle already open; column: the next open. Y = allowed.
constexpr const char* kMatrix[15] = {
    // C  C  C  A  A  A  W  W  W  R  R  R  N  N  N
    "YYY"
    "NNN"
    "NNN"
    "NNN"
    "NNN",  // compat read
    "YYY"
    "NNN"
    "NNN"
    "NNN"
    "NNN",  // compat write
    "YYY"
    "NNN"
    "NNN"
    "NNN"
    "NNN",  // compat read/write
    "NNN"
    "NNN"
    "NNN"
    "NNN"
    "NNN",  // deny all read
    "NNN"
    "NNN"
    "NNN"
    "NNN"
    "NNN",  // deny all write
    "NNN"
    "NNN"
    "NNN"
    "NNN"
    "NNN",  // deny all read/write
    "NNN"
    "NNN"
    "YNN"
    "NNN"
    "YNN",  // deny write read
    "NNN"
    "NNN"
    "NNN"
    "YNN"
    "YNN",  // deny write write
    "NNN"
    "NNN"
    "NNN"
    "NNN"
    "YNN",  // deny write read/write
    "NNN"
    "NNN"
    "NYN"
    "NNN"
    "NYN",  // deny read read
    "NNN"
    "NNN"
    "NNN"
    "NYN"
    "NYN",  // deny read write
    "NNN"
    "NNN"
    "NNN"
    "NNN"
    "NYN",  // deny read read/write
    "NNN"
    "NNN"
    "YYY"
    "NNN"
    "YYY",  // deny none read
    "NNN"
    "NNN"
    "NNN"
    "YYY"
    "YYY",  // deny none write
    "NNN"
    "NNN"
    "NNN"
    "NNN"
    "YYY",  // deny none read/write
};

std::string Hex(uint8_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", mode);
  return text;
}
}  // namespace

TEST(ShareMatrix, EveryPairAsDosDecidesIt) {
  for (int row = 0; row < 15; ++row)
    for (int column = 0; column < 15; ++column)
      EXPECT_EQ(DosShareAllows(kModes[row], kModes[column]), kMatrix[row][column] == 'Y')
          << "held " << Hex(kModes[row]) << ", new " << Hex(kModes[column]);
}

// The lock markers are what other processes see; they must say exactly what
// the matrix says, for every pair.
TEST(ShareMatrix, MarkersCarryTheMatrix) {
  for (uint8_t held : kModes)
    for (uint8_t next : kModes)
      EXPECT_EQ((ShareMarkersHeld(held) & ShareMarkersProbed(next)) == 0,
                DosShareAllows(held, next))
          << "held " << Hex(held) << ", new " << Hex(next);
}

TEST(ShareMatrix, EffectiveMode) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool read_only;
    uint8_t effective;
  };
  const Case cases[] = {
      {"compat read of a read-only file is deny write", 0x00, true, 0x20},
      {"compat read of a writable file stays", 0x00, false, 0x00},
      {"compat write stays", 0x01, true, 0x01},
      {"sharing modes stay", 0x40, true, 0x40},
      {"inheritance bit dropped", 0xA0, false, 0x20},
      {"reserved bit 3 dropped", 0x4A, false, 0x42},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosEffectiveShareMode(c.mode, c.read_only), c.effective) << c.name;
}

TEST(ShareMatrix, ModeValidity) {
  struct Case {
    uint8_t mode;
    bool valid;
  };
  const Case cases[] = {{0x00, true}, {0x02, true},  {0x03, false}, {0x07, false},
                        {0x42, true}, {0x50, false}, {0x70, false}, {0xC2, true}};
  for (const Case& c : cases) EXPECT_EQ(DosModeIsValid(c.mode), c.valid) << Hex(c.mode);
}
