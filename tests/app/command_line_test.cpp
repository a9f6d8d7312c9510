// The numbers of the command line: the whole word or nothing, and the range in the message.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/log.h"

namespace {

using app::cli::parseFixedDt;
using app::cli::parseScreenSize;
using app::cli::parseSeed;

TEST(CommandLine, ScreenSizesAreReadWholeWithinTheirRange) {
  struct Case {
    const char* text;
    // Refused rows put 0 in both fields, but the loop tests only w, so a refused row must have w
    // at 0.
    int w, h;  // 0: refused
  };
  // 15 and 8193 lie one step outside the range, 16 and 8192 on its ends. 99999999999 does not fit
  // a 32-bit int, so it must be refused and not wrapped into some smaller number.
  const Case cases[] = {
      {"1080x2340", 1080, 2340}, {"16x16", 16, 16},   {"8192x8192", 8192, 8192}, {"720x1280junk", 0, 0},
      {"720junkx1280", 0, 0},    {" 720x1280", 0, 0}, {"+720x1280", 0, 0},      {"720x-1280", 0, 0},
      {"15x1280", 0, 0},         {"720x8193", 0, 0},  {"720", 0, 0},           {"x", 0, 0},
      {"99999999999x1280", 0, 0}, {"720x1280x5", 0, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto size = parseScreenSize(c.text, error);
    if (c.w == 0) {
      EXPECT_FALSE(size.has_value());
      EXPECT_NE(error.find("16 to 8192"), std::string::npos) << error;
    } else {
      // Stops the test here on a refusal, because the next lines dereference the optional.
      ASSERT_TRUE(size.has_value()) << error;
      EXPECT_EQ(size->first, c.w);
      EXPECT_EQ(size->second, c.h);
    }
  }
}

TEST(CommandLine, SeedsAreWholeUnsignedNumbers) {
  struct Case {
    const char* text;
    std::optional<unsigned> value;
  };
  // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; one more would wrap to 0, which is
  // itself a valid seed, so it has to be refused.
  const Case cases[] = {{"0", 0u},           {"42", 42u},      {"4294967295", 4294967295u}, {"4294967296", {}},
                        {"-1", {}},          {"abc", {}},      {"12abc", {}},               {"", {}},
                        {" 7", {}},          {"+7", {}},       {"1e3", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // Comparing optionals covers both outcomes: an empty one equals only an empty one, so a
    // refused "0abc" could not pass as seed 0.
    EXPECT_EQ(parseSeed(c.text, error), c.value);
    if (!c.value) {
      EXPECT_NE(error.find("0 to 4294967295"), std::string::npos) << error;
    }
  }
}

// The floor keeps "wait 4" to thousands of frames; the ceiling keeps it above none.
TEST(CommandLine, FixedFrameTimesHaveAFloorAndACeiling) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // "nan" compares false with both bounds, so a check that only asks "below the floor or above the
  // ceiling" would let it through.
  const Case cases[] = {{"0.0333", 0.0333f}, {"0.001", 0.001f}, {"1", 1.0f},  {"1e-2", 0.01f}, {".5", 0.5f},
                        {"1e-30", {}},       {"1e-6", {}},      {"0.0009", {}}, {"0", {}},     {"1.5", {}},
                        {"nan", {}},         {"inf", {}},       {"-0.1", {}},  {"0.02s", {}}, {"", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(parseFixedDt(c.text, error), c.value);
    if (!c.value) {
      EXPECT_NE(error.find("0.001 to 1"), std::string::npos) << error;
    }
  }
}

TEST(CommandLine, MessagesShowControlBytesWrittenOut) {
  std::string error;
  ASSERT_FALSE(parseScreenSize("\x1b[2J", error));
  // The escape byte must appear as the four characters \x1b inside the quoted text, and the next
  // check makes sure the raw byte is not there as well.
  EXPECT_NE(error.find("\"\\x1b[2J\""), std::string::npos) << error;
  EXPECT_EQ(error.find('\x1b'), std::string::npos);
}

TEST(Printable, ControlBytesAndBrokenUtf8AreWrittenOutAndTextIsKept) {
  struct Case {
    // std::string and not const char*, so that a row can hold a NUL byte; its length is then given
    // by hand, as 7 for "nul\0end".
    std::string in, out;
  };
  // Some literals are split, as in "\x9b" "2J", because a hex escape takes every hex digit after
  // it and would swallow the 2. The accented, triangle and emoji characters are valid sequences of
  // two, three and four bytes and must come back unchanged.
  const Case cases[] = {
      {"plain text 123", "plain text 123"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x96\xbc \xf0\x9f\x8f\x90", "\xc3\xa9t\xc3\xa9 \xe2\x96\xbc \xf0\x9f\x8f\x90"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},  // the one-character CSI, a C1 control in UTF-8
      {"\x9b" "2J", "\\x9b2J"},
      {"\xc3", "\\xc3"},              // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},     // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(platform::log::printable(c.in), c.out);
}

}  // namespace
