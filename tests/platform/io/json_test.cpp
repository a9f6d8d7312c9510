// The one reader of outside JSON: bounded nesting, numbers beyond any range, short messages, and
// files that are not files.
#include "platform/io/json.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::JsonOptions;
using platform::parseJson;

// Depth 2 gives "[[]]": the innermost array is empty and counts as a level itself.
std::string nestedArrays(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }
// Depth 2 gives {"k":{"k":0}}; the 0 in the middle completes the innermost member and adds no
// level.
std::string nestedObjects(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"k\":";
  return s + "0" + std::string(std::size_t(depth), '}');
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(ParseJson, NestingIsBoundedBeforeAnythingIsBuilt) {
  // Taken from the header so that the cases sit right at the limit and one past it.
  const int limit = platform::kMaxJsonDepth;
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"arrays at the limit", nestedArrays(limit), true},
      {"objects at the limit", nestedObjects(limit), true},
      {"arrays one past the limit", nestedArrays(limit + 1), false},
      {"objects one past the limit", nestedObjects(limit + 1), false},
      {"arrays 200 000 deep", nestedArrays(200'000), false},
      {"objects 100 000 deep, unterminated", std::string(100'000, '{'), false},
      {"a member 50 000 deep", "{\"colorL\": 2, \"x\": " + nestedArrays(50'000) + "}", false},
      // Brackets inside strings are text, escaped quotes included.
      {"brackets in strings", "[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", true},
      {"siblings do not add up", "[" + std::string(1000, ' ') + [] {
         // Each "[[]]," closes what it opens, so the depth never passes 3 although over 10,000
         // arrays are opened. A counter that forgot to step down at closing brackets would refuse
         // this text.
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "[[]],";
         return s + "[]";
       }() + "]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parseJson(c.text);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
      // A refusal leaves a null value, not the part read so far.
      EXPECT_TRUE(r.value.is_null());
      // Picks out the three huge texts; those one past the limit are under 400 characters. The run
      // of '{' is bad syntax too, yet the message must name the depth, which shows that the depth
      // check comes first.
      if (c.text.size() > 1000) {
        EXPECT_TRUE(contains(r.error, "nested deeper than 64 levels")) << r.error;
      }
    }
  }
  auto deep = parseJson("\n  " + nestedArrays(limit + 1));
  EXPECT_EQ(deep.error, "nested deeper than 64 levels at line 2, column 67");
  JsonOptions shallow;
  // With a limit of 2, "[[1]]" passes because the number inside is no level of its own.
  shallow.maxDepth = 2;
  EXPECT_TRUE(parseJson("[[1]]", shallow).ok);
  EXPECT_FALSE(parseJson("[[[1]]]", shallow).ok);
}

TEST(ParseJson, NumbersBeyondAnyRangeCostOnlyTheirOwnPlace) {
  // The member "e/f" is a 1 with 400 zeros, an integer spelled out in full that is still beyond
  // the range of a double.
  const std::string text = R"({"a": 1, "b": 1e400, "c": [2, -1.5E+999], "e/f": 1)" + std::string(400, '0') +
                           R"(, "tiny": 1e-400, "s": "1e400", "g": 7})";
  EXPECT_FALSE(parseJson(text).ok);  // by default the whole document is refused, as the parser does

  JsonOptions tolerant;
  tolerant.outOfRangeAsNull = true;
  auto r = parseJson(text, tolerant);
  ASSERT_TRUE(r.ok) << r.error;
  // Only values too large become null. 1e-400 is too small to hold and reads as 0.0, and the
  // string "1e400" is left as text.
  EXPECT_EQ(r.value, nlohmann::json::parse(R"({"a": 1, "b": null, "c": [2, null], "e/f": null, "tiny": 0.0,
                                               "s": "1e400", "g": 7})"));
  ASSERT_EQ(r.outOfRange.size(), 3u);
  EXPECT_EQ(r.outOfRangeCount, 3u);
  EXPECT_EQ(r.outOfRange[0].pointer, "/b");
  EXPECT_EQ(r.outOfRange[0].text, "1e400");
  // Array places count from 0, so the second element of "c" is /c/1.
  EXPECT_EQ(r.outOfRange[1].pointer, "/c/1");
  // A JSON pointer separates names with '/', so a '/' within a name is written as ~1.
  EXPECT_EQ(r.outOfRange[2].pointer, "/e~1f");
  EXPECT_EQ(r.outOfRange[2].text.substr(0, 5), "10000");
  // The number has 401 digits in the document; the report keeps only a short piece that still
  // starts with its first digits.
  EXPECT_LT(r.outOfRange[2].text.size(), 40u);

  // Taking such a number as null never makes a broken document whole.
  for (const char* broken : {"[01e400]", "[1e400-5]", "{\"a\": 1e400", "[1e400 1]", "[.1e400]", "[1e400x]"})
    EXPECT_FALSE(parseJson(broken, tolerant).ok) << broken;
  // Escaped member names are read as the parser reads them.
  auto escaped = parseJson(R"({"a\"b\u00e9": 1e999})", tolerant);
  // Must hold before the next line, which takes the first entry of the list.
  ASSERT_TRUE(escaped.ok);
  EXPECT_EQ(escaped.outOfRange.at(0).pointer, "/a\"b\xc3\xa9");
}

TEST(ParseJson, MessagesAreOneShortPrintableLine) {
  const std::string cases[] = {
      "\"" + std::string(1 << 20, 'x'),            // an unterminated string the parser quotes back
      "[\"\x01\x02\xff\xfe" + std::string(5000, 'y'),  // control and invalid bytes in it
      "{\"a\": tru" + std::string(3000, 'e') + "}",
  };
  for (const std::string& text : cases) {
    auto r = parseJson(text);
    ASSERT_FALSE(r.ok);
    // The length has to stay bounded whatever the input, which here runs to a mebibyte in one
    // string.
    EXPECT_LT(r.error.size(), 220u) << r.error;
    // The range 0x20 to 0x7e also shuts out line breaks, which keeps the message on one line.
    for (unsigned char c : r.error) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << r.error;
  }
}

TEST(DescribeJson, ShortForAnyValue) {
  // 60 levels stay below the limit of 64, so this is a real nested value and not the null of a
  // refused text. Its description counts only the outermost array's single element.
  nlohmann::json deep = platform::parseJson(std::string(60, '[') + std::string(60, ']')).value;
  const std::pair<nlohmann::json, std::string> cases[] = {
      {deep, "an array of 1 value"},
      {nlohmann::json::parse(R"({"a": [1, 2], "b": 3})"), "an object of 2 members"},
      {nlohmann::json::array(), "an array of 0 values"},
      {nlohmann::json(std::string(1000, 'z')), "\"" + std::string(40, 'z') + "\"..."},
      {nlohmann::json("line\nbreak"), "\"line\\nbreak\""},
      {nlohmann::json(1.5), "1.5"},
      {nlohmann::json(nullptr), "null"},
  };
  // The long string shows the cut: 40 characters, the closing quote, then the dots outside the
  // quotes.
  for (const auto& [value, text] : cases) EXPECT_EQ(platform::describeJson(value), text);
}

TEST(PrintableText, EscapesWhatATerminalWouldActOnAndKeepsUtf8) {
  // Only the escape byte itself is rewritten; without it "[2J" is ordinary text and stays.
  EXPECT_EQ(platform::printableText("ok \x1b[2J\r\n", 100), "ok \\x1b[2J\\x0d\\x0a");
  // Complete sequences of two and three bytes pass unchanged. 0xff occurs nowhere in UTF-8, and
  // the final 0xc3 opens a sequence that never continues, so both are escaped.
  EXPECT_EQ(platform::printableText("caf\xc3\xa9 \xe2\x80\x94 \xff\xc3", 100), "caf\xc3\xa9 \xe2\x80\x94 \\xff\\xc3");
  EXPECT_EQ(platform::printableText("\xed\xa0\x80", 100), "\\xed\\xa0\\x80");  // a UTF-16 surrogate
  // The dots come on top of the limit: 10 characters are kept and three are added.
  EXPECT_EQ(platform::printableText(std::string(50, 'a'), 10), std::string(10, 'a') + "...");
}

TEST(ReadTextFile, OnlyRegularFilesAreRead) {
  std::string pattern = (fs::temp_directory_path() / "json-test-XXXXXX").string();
  // mkdtemp replaces the X's within the string, so the path is taken from it only afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // The stream is a temporary that closes at the end of the statement, so the content is on disk
  // before any read.
  std::ofstream(dir / "good.json") << "{\"a\": 1}";
  std::ofstream(dir / "big.json") << std::string(2000, ' ');
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);  // nobody writes: a blocking read would hang
  fs::create_directory(dir / "dir.json");

  std::string text, problem;
  EXPECT_EQ(platform::readTextFile(dir / "good.json", 1000, text, problem), platform::FileReadStatus::Ok);
  EXPECT_EQ(text, "{\"a\": 1}");
  // A file that isn't there has its own status, so a caller can tell it from one that exists but
  // can't be used.
  EXPECT_EQ(platform::readTextFile(dir / "none.json", 1000, text, problem), platform::FileReadStatus::Missing);
  const std::pair<const char*, const char*> failing[] = {
      {"fifo.json", "is not a regular file"}, {"dir.json", ""}, {"big.json", "is too large (2000 bytes)"}};
  for (const auto& [name, why] : failing) {
    EXPECT_EQ(platform::readTextFile(dir / name, 1000, text, problem), platform::FileReadStatus::Failed) << name;
    EXPECT_TRUE(contains(problem, why)) << problem;
    // The same string takes part in every read, so it must be emptied on failure or a caller could
    // take earlier content for this file's.
    EXPECT_TRUE(text.empty());
  }
  auto doc = platform::readJsonFile(dir / "fifo.json", 1000);
  EXPECT_FALSE(doc.ok);
  // The reason from the file reader comes through unchanged, with no attempt to parse.
  EXPECT_EQ(doc.error, "is not a regular file");
  EXPECT_EQ(platform::readJsonFile(dir / "good.json", 1000).value, nlohmann::json({{"a", 1}}));
  fs::remove_all(dir);
}

}  // namespace
