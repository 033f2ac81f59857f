// What a watcher's records are taken as: each a whole message of a known
// kind and version within its length, keys whole PC keys.
#include "platform/runtime/watch_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins header and payload with no check that they agree, so a case can carry a version, kind or
// length that EncodeWatchMessage, given just a kind and a payload, would not write.
std::string Record(std::string_view header, std::string_view payload) {
  return std::string(header) + std::string(payload);
}

struct RecordCase {
  const char* Name;
  std::string Bytes;
  WatcherAsks Asks;
  std::string Keys;  // Keys: the keys; Nothing: a part of why
};

class WatcherRecordTest : public ::testing::TestWithParam<RecordCase> {};

// For Keys the bytes must come back unchanged; for Nothing the reason needs only to contain
// c.Keys, so its other words may change. Watch and Facts leave c.Keys unread.
TEST_P(WatcherRecordTest, IsTakenAsItSays) {
  const RecordCase& c = GetParam();
  std::string keys, why;
  EXPECT_EQ(ReadWatcherRecord(c.Bytes, keys, why), c.Asks);
  if (c.Asks == WatcherAsks::Keys) {
    EXPECT_EQ(keys, c.Keys);
  }
  if (c.Asks == WatcherAsks::Nothing) {
    EXPECT_NE(why.find(c.Keys), std::string::npos) << why;
  }
}

// One byte over the limit, the shortest payload that breaks it. With no zero byte in it there is
// no extended key to be cut in half, so the length is the one thing to refuse.
const std::string kLongKeys(kMostWatchKeys + 1, 'x');

// Strings with a zero byte are built with an explicit length, since a plain literal would end at
// the zero. "1\0\x54q" is four bytes but three keys: '1', the extended pair 0 and 0x54, and 'q'. A
// hand-made header is 'Q', 'W', version, kind, then the length in two bytes: 02 00 before "W"
// promises two bytes and brings one.
INSTANTIATE_TEST_SUITE_P(
    Table, WatcherRecordTest,
    ::testing::Values(
        RecordCase{"Watch", EncodeWatchMessage(WatchKind::Hello, "W"), WatcherAsks::Watch, ""},
        RecordCase{"Facts", EncodeWatchMessage(WatchKind::Hello, "L"), WatcherAsks::Facts, ""},
        RecordCase{"Keys", EncodeWatchMessage(WatchKind::Keys, std::string("1\0\x54q", 4)),
                   WatcherAsks::Keys, std::string("1\0\x54q", 4)},
        RecordCase{"HalfAnExtendedKey", EncodeWatchMessage(WatchKind::Keys, std::string("1\0", 2)),
                   WatcherAsks::Nothing, "half an extended key"},
        RecordCase{"NoKey", EncodeWatchMessage(WatchKind::Keys, ""), WatcherAsks::Nothing,
                   "no key"},
        RecordCase{"TooManyKeys", EncodeWatchMessage(WatchKind::Keys, kLongKeys),
                   WatcherAsks::Nothing, "too long"},
        RecordCase{"UnknownHello", EncodeWatchMessage(WatchKind::Hello, "X"), WatcherAsks::Nothing,
                   "asks for nothing"},
        RecordCase{"ADoorsScreen", EncodeWatchMessage(WatchKind::Screen, "x"), WatcherAsks::Nothing,
                   "only a door sends"},
        RecordCase{"Garbage", "hello, door", WatcherAsks::Nothing, "not a message"},
        RecordCase{"ShortHeader", "QW\x01\x01", WatcherAsks::Nothing, "not a message"},
        RecordCase{"OtherVersion", Record(std::string("QW\x02\x01\x01\x00", 6), "W"),
                   WatcherAsks::Nothing, "version 2"},
        RecordCase{"UnknownKind", Record(std::string("QW\x01\x09\x01\x00", 6), "W"),
                   WatcherAsks::Nothing, "unknown kind 9"},
        RecordCase{"LongerThanItSays", Record(std::string("QW\x01\x01\x01\x00", 6), "WW"),
                   WatcherAsks::Nothing, "length"},
        RecordCase{"ShorterThanItSays", Record(std::string("QW\x01\x01\x02\x00", 6), "W"),
                   WatcherAsks::Nothing, "length"}),
    [](const auto& info) { return std::string(info.param.Name); });

// 300 is 0x012C, so byte 4 must be 0x2C and byte 5 must be 1; a length below 256 would leave the
// high byte untested.
TEST(WatchMessage, TheLengthIsLittleEndianAndTheRecordComesBackWhole) {
  std::string payload(300, 'a');
  std::string record = EncodeWatchMessage(WatchKind::Facts, payload);
  ASSERT_EQ(record.size(), kWatchHeaderBytes + 300);
  EXPECT_EQ(static_cast<uint8_t>(record[4]), 300 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(record[5]), 300 >> 8);
  WatchMessage message;
  std::string why;
  ASSERT_TRUE(DecodeWatchMessage(record, message, why)) << why;
  EXPECT_EQ(message.Kind, WatchKind::Facts);
  EXPECT_EQ(message.Payload, payload);
}

}  // namespace
