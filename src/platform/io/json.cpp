/*
 * Turns outside text into JSON values with bounded nesting and one-line errors. readJsonFile
 * chains the two main steps: readTextFile loads a regular file within a size limit, and parseJson
 * checks and parses the text. Before nlohmann::json builds a value, preScan walks the raw text
 * once, stopping at too much depth or too many values and noting the numbers to be swapped for
 * null. The frames it keeps for open arrays and objects let pointerOf name where such a number
 * stood. printableText and describeJson shorten outside content for messages. Nothing is kept
 * between calls.
 */
#include "platform/io/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/base/numbers.h"

namespace platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `t` is exactly one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
  // One index moves through the grammar and the text passes only if it ends exactly at the end.
  // For "01" it stops after the 0, at 1 of 2 characters, so the leading zero is refused; "1." and
  // "-" fail for want of a digit.
  std::size_t i = 0, n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i >= n) return false;
  if (t[i] == '0') {
    ++i;
  } else if (isDigit(t[i])) {
    while (i < n && isDigit(t[i])) ++i;
  } else {
    return false;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (i >= n || !isDigit(t[i])) return false;
    while (i < n && isDigit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= n || !isDigit(t[i])) return false;
    while (i < n && isDigit(t[i])) ++i;
  }
  return i == n;
}

// Whether a JSON number is beyond the range of a double (the parser refuses those). Numbers too
// small to tell from zero are not: they read as 0.
bool beyondDouble(std::string_view t) {
  // Expects a token that passed isJsonNumber: t[0] and the characters after an 'e' are read
  // without a length check.
  double v = 0;
  if (readDecimal(t, v) != DecimalRead::OutOfRange) return false;
  // Out of range one way or the other: the decimal magnitude says which (too large needs about
  // +309, too small about -307, so its sign is enough).
  std::size_t i = t[0] == '-' ? 1 : 0;
  const std::size_t intBegin = i;
  while (i < t.size() && isDigit(t[i])) ++i;
  const std::size_t intEnd = i;
  // Power of ten just above the digits, leaving the exponent aside: 123 gives 3, 0.5 gives 0,
  // 0.001 gives -2. Adding the exponent places the number: 0.001e400 gives -2 + 400 = 398, too
  // large, while 1e-400 gives 1 - 400 = -399, too small.
  long long magnitude = 0;
  bool nonZero = false;
  for (std::size_t j = intBegin; j < intEnd && !nonZero; ++j)
    if (t[j] != '0') {
      magnitude = static_cast<long long>(intEnd - j);
      nonZero = true;
    }
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (std::size_t j = i; i < t.size() && isDigit(t[i]); ++i)
      if (!nonZero && t[i] != '0') {
        magnitude = -static_cast<long long>(i - j);
        nonZero = true;
      }
  }
  // Only zeros in the digits: the value is zero whatever the exponent, as in 0e999.
  if (!nonZero) return false;
  long long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    // Digits stop being added once the exponent reaches a billion, so it stays below ten billion
    // and cannot overflow, however many digits the text has.
    for (; i < t.size(); ++i)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// JSON pointer escaping, one character at a time so that the '~' of an escape is not escaped
// again: the member "a/b" becomes "/a~1b".
void appendPointerToken(std::string& pointer, std::string_view token) {
  pointer += '/';
  for (char c : token) {
    if (c == '~') pointer += "~0";
    else if (c == '/') pointer += "~1";
    else pointer += c;
  }
}

// One array or object being read by the pre-scan.
struct Frame {
  bool object = false;
  bool expectKey = false;       // object: the next string is a member name
  // Offsets into the scanned text rather than a copy, so a member name costs no allocation unless
  // pointerOf needs it.
  std::size_t keyBegin = 0;     // object: the last member name's token, quotes included
  std::size_t keyEnd = 0;
  bool haveKey = false;
  bool keyDecoded = false;
  std::string key;              // the member name, decoded when first needed
  std::size_t index = 0;        // array: the element being read
};

constexpr std::size_t kMaxPointerChars = 4096;

// Builds the pointer from the outermost frame inwards, one token a frame: an array gives its
// current index, an object its last member name. The frames are not const because a decoded name
// is cached in its frame for later numbers under the same member.
std::string pointerOf(std::vector<Frame>& frames, std::string_view text) {
  std::string pointer;
  for (Frame& f : frames) {
    if (pointer.size() > kMaxPointerChars) break;
    if (!f.object) {
      appendPointerToken(pointer, std::to_string(f.index));
      continue;
    }
    if (!f.haveKey) break;
    if (!f.keyDecoded) {
      f.keyDecoded = true;
      const std::string_view raw = text.substr(f.keyBegin, f.keyEnd - f.keyBegin);
      nlohmann::json k = nlohmann::json::parse(raw.begin(), raw.end(), nullptr, /*allow_exceptions=*/false);
      // A name the parser refuses, such as one with a bad escape, is shown raw without its quotes.
      f.key = k.is_string() ? k.get<std::string>() : std::string(raw.substr(1, raw.size() - 2));
    }
    appendPointerToken(pointer, f.key);
  }
  if (pointer.size() > kMaxPointerChars) pointer = pointer.substr(0, kMaxPointerChars) + "...";
  return pointer;
}

std::string lineAndColumn(std::string_view text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// One pass over the text without building anything: the nesting depth (in a document the parser
// accepts, brackets outside strings are exactly its nesting), and with outOfRangeAsNull the numbers
// beyond a double. Returns false with `error` when the nesting is too deep.
bool preScan(std::string_view text, const JsonOptions& options, JsonReadResult& result,
             std::vector<std::pair<std::size_t, std::size_t>>& replace) {
  std::vector<Frame> frames;
  const std::size_t n = text.size();
  // Every value but the first follows a '[', a '{' or a ',' outside strings: their count bounds
  // the number of values the parser would build.
  std::size_t values = 1;
  // Called at each '[', '{' and ',' outside strings. "[1,2]" starts at 1 and reaches 3: the array
  // and its two elements.
  auto tooMany = [&](std::size_t at) {
    if (options.maxElements == 0 || ++values <= options.maxElements) return false;
    result.error = "holds more than " + std::to_string(options.maxElements) + " values (at " + lineAndColumn(text, at) + ")";
    return true;
  };
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '"') {
      // Strings are skipped whole, so brackets, commas and digits inside them do not count. A
      // backslash skips two characters, which keeps an escaped quote from ending the string; an
      // unterminated string takes the rest of the text.
      std::size_t j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      const std::size_t end = j < n ? j + 1 : n;
      if (!frames.empty() && frames.back().object && frames.back().expectKey) {
        Frame& f = frames.back();
        f.keyBegin = i;
        f.keyEnd = end;
        f.haveKey = true;
        f.keyDecoded = false;
        // The next string in this object is a value, until a comma asks for a name again.
        f.expectKey = false;
      }
      i = end;
      continue;
    }
    if (c == '[' || c == '{') {
      if (tooMany(i)) return false;
      // Checked before the push: with a limit of 64, the 64th open bracket still passes and the
      // 65th is refused.
      if (frames.size() >= static_cast<std::size_t>(options.maxDepth)) {
        result.error = "nested deeper than " + std::to_string(options.maxDepth) + " levels at " + lineAndColumn(text, i);
        return false;
      }
      Frame f;
      f.object = c == '{';
      f.expectKey = f.object;
      frames.push_back(std::move(f));
    } else if (c == ']' || c == '}') {
      // A stray closing bracket is ignored here, and its kind is not compared with the opening
      // one; the parser refuses such text afterwards.
      if (!frames.empty()) frames.pop_back();
    } else if (c == ',') {
      if (tooMany(i)) return false;
      if (!frames.empty()) {
        if (frames.back().object) frames.back().expectKey = true;
        else ++frames.back().index;
      }
    } else if (options.outOfRangeAsNull && (c == '-' || isDigit(c))) {
      std::size_t j = i;
      while (j < n && (isDigit(text[j]) || text[j] == '.' || text[j] == 'e' || text[j] == 'E' || text[j] == '+' ||
                       text[j] == '-'))
        ++j;
      const std::string_view token = text.substr(i, j - i);
      // Only a well-formed number may be replaced. Otherwise a malformed token such as 1e400e5
      // would turn into a valid null and hide the syntax error from the parser.
      if (isJsonNumber(token) && beyondDouble(token)) {
        replace.emplace_back(i, j);
        ++result.outOfRangeCount;
        // Every replacement is counted, but pointers are built only for the listed ones, which
        // bounds that work.
        if (result.outOfRange.size() < JsonReadResult::kMaxListed)
          result.outOfRange.push_back({pointerOf(frames, text), printableText(token, 24)});
      }
      i = j;
      continue;
    }
    ++i;
  }
  return true;
}

// "[json.exception.parse_error.101] parse error at ..." without the bracket, short and printable.
std::string parserMessage(const char* what) {
  std::string_view text(what);
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return printableText(text, 200);
}

}  // namespace

JsonReadResult parseJson(std::string_view text, const JsonOptions& options) {
  JsonReadResult result;
  std::vector<std::pair<std::size_t, std::size_t>> replace;
  if (!preScan(text, options, result, replace)) return result;

  // Declared outside the block because text becomes a view of it and is still read by the parser
  // below.
  std::string rewritten;
  if (!replace.empty()) {
    rewritten.reserve(text.size());
    std::size_t at = 0;
    // The ranges were recorded left to right and do not overlap, so one pass copies the text
    // between them: [1,1e400,2] becomes [1,null,2].
    for (auto [begin, end] : replace) {
      rewritten.append(text.substr(at, begin - at));
      rewritten += "null";
      at = end;
    }
    rewritten.append(text.substr(at));
    text = rewritten;
  }
  try {
    result.value = nlohmann::json::parse(text.begin(), text.end());
    result.ok = true;
  } catch (const nlohmann::json::exception& e) {
    result.value = nullptr;
    result.error = parserMessage(e.what());
    // The document as a whole is refused, so no number in it was read as null.
    result.outOfRange.clear();
    result.outOfRangeCount = 0;
  }
  return result;
}

FileReadStatus readTextFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text,
                            std::string& problem, int* errorNumber) {
  text.clear();
  problem.clear();
  if (errorNumber) *errorNumber = 0;
  // Non-blocking, so a FIFO put where a file should be does not hang the open; fstat then refuses it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Saved at once, since later calls may change errno.
    const int err = errno;
    if (err == ENOENT) return FileReadStatus::Missing;
    if (errorNumber) *errorNumber = err;
    problem = std::string("cannot be opened (") + std::strerror(err) + ")";
    return FileReadStatus::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    if (errorNumber) *errorNumber = err;
    problem = std::string("cannot be read (") + std::strerror(err) + ")";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    problem = "is too large (" + std::to_string(st.st_size) + " bytes)";
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (problem.empty()) {
      // This also runs when the file did not grow: after 10 of 10 bytes the buffer becomes 4106,
      // and the read returning 0 confirms the end. It also gives an empty file a buffer to read
      // into.
      if (got == text.size()) text.resize(text.size() + 4096);  // the file grew since fstat
      ssize_t r = ::read(fd, text.data() + got, text.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        const int err = errno;
        if (errorNumber) *errorNumber = err;
        problem = std::string("cannot be read (") + std::strerror(err) + ")";
      }
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
      // The size was checked before reading, so a file that grows meanwhile is held to the limit
      // here.
      if (got > maxBytes) problem = "is too large";
    }
    // Drops the unused tail of the last enlargement.
    text.resize(got);
  }
  ::close(fd);
  if (!problem.empty()) {
    text.clear();
    return FileReadStatus::Failed;
  }
  return FileReadStatus::Ok;
}

JsonReadResult readJsonFile(const std::filesystem::path& file, std::size_t maxBytes, const JsonOptions& options) {
  std::string text, problem;
  switch (readTextFile(file, maxBytes, text, problem)) {
    case FileReadStatus::Ok:
      return parseJson(text, options);
    case FileReadStatus::Missing: {
      JsonReadResult missing;
      missing.error = "is missing";
      return missing;
    }
    case FileReadStatus::Failed:
      break;
  }
  JsonReadResult failed;
  failed.error = problem;
  return failed;
}

std::string describeJson(const nlohmann::json& value, std::size_t maxChars) {
  using nlohmann::json;
  auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  switch (value.type()) {
    case json::value_t::object:
      return "an object of " + counted(value.size(), "member", "members");
    case json::value_t::array:
      return "an array of " + counted(value.size(), "value", "values");
    case json::value_t::string: {
      const std::string& s = value.get_ref<const std::string&>();
      if (s.size() <= maxChars) return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
      // The cut counts bytes and may split a UTF-8 character. The replace handler turns the broken
      // rest into U+FFFD, where the default strict one would throw.
      return json(s.substr(0, maxChars)).dump(-1, ' ', false, json::error_handler_t::replace) + "...";
    }
    case json::value_t::binary:
    case json::value_t::discarded:
      return value.type_name();
    default:
      return value.dump();  // a number, true, false or null: short by nature
  }
}

std::string printableText(std::string_view text, std::size_t maxChars) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::min(text.size(), maxChars) + 8);
  auto escape = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  // The length of the well-formed UTF-8 sequence at i, or 0.
  auto sequence = [&](std::size_t i) -> std::size_t {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = b(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4;
    else return 0;
    // The second byte has a narrower range after four lead bytes: E0 and F0 would otherwise allow
    // overlong forms, ED the surrogates, and F4 code points above U+10FFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    if (i + len > text.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
      if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return len;
  };
  for (std::size_t i = 0; i < text.size();) {
    // Tested before each piece is added, so a character or escape is never cut in half. The text
    // can pass maxChars by up to 3 bytes, plus the dots.
    if (out.size() >= maxChars) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      escape(c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (std::size_t len = sequence(i); len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      // Only this byte is escaped and the scan resumes at the next one, so valid text after a bad
      // byte is kept.
      escape(c);
      ++i;
    }
  }
  return out;
}

}  // namespace platform
