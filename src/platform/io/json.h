#pragma once
// Reading JSON documents from outside the program: the preference file, scene files, the sprite
// table, the maker's settings and any file added later. Everything the app reads as JSON goes
// through parseJson (or readJsonFile), never through nlohmann::json::parse directly, so that:
//   - nesting is bounded: a document nested deeper than kMaxJsonDepth is an error before any value
//     is built, so no recursive walk over a value (copies, comparisons, dump(), the scene builder)
//     can run out of stack;
//   - error texts are one short line, never a copy of the input;
//   - a reader that keeps what it can (the preference file) can take numbers beyond the range of a
//     double (1e400) as null and learn where they were, instead of losing the whole document.
// describeJson gives the short text of a value for messages; log lines never dump a whole value.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// Our own files nest at most about 15 levels (a scene object's child's component's colour list).
inline constexpr int kMaxJsonDepth = 64;

struct JsonOptions {
  int maxDepth = kMaxJsonDepth;  // arrays and objects inside each other; deeper is an error
  // Read a number beyond the range of a double as null (and list it in outOfRange) instead of
  // failing the whole document. Numbers too small to tell from zero (1e-400) read as 0 either way.
  bool outOfRangeAsNull = false;
  // At most this many values (every array, object, member value and element counts); more is an
  // error before any value is built, so a hostile file of millions of empty objects costs its
  // text and nothing more. 0: no bound.
  std::size_t maxElements = 0;
};

struct JsonReadResult {
  bool ok = false;
  nlohmann::json value;  // null when !ok
  std::string error;     // when !ok: one line, e.g. "nested deeper than 64 levels at line 1, column 65"
  struct OutOfRange {
    std::string pointer;  // JSON pointer of the value ("/timeSet2", "/list/3")
    std::string text;     // the number as written, shortened
  };
  // With outOfRangeAsNull: the first kMaxListed numbers read as null; outOfRangeCount counts all.
  static constexpr std::size_t kMaxListed = 64;
  std::vector<OutOfRange> outOfRange;
  std::size_t outOfRangeCount = 0;
};

JsonReadResult parseJson(std::string_view text, const JsonOptions& options = {});

enum class FileReadStatus { Ok, Missing, Failed };

// Reads a whole regular file of at most maxBytes bytes. Never blocks on a FIFO or a device and
// never reads one: anything but a regular file fails. On Failed, `problem` says why, worded to
// follow the file's name ("is not a regular file", "is too large (N bytes)", "cannot be read (...)").
// `errorNumber`, when given, receives the errno of a failed open or read (0 for the other failures),
// so a caller can tell a passing failure (EACCES, EMFILE, EIO) from a damaged file.
FileReadStatus readTextFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text,
                            std::string& problem, int* errorNumber = nullptr);

// readTextFile then parseJson; a missing or unreadable file is !ok with the problem as the error.
JsonReadResult readJsonFile(const std::filesystem::path& file, std::size_t maxBytes, const JsonOptions& options = {});

// A short single-line text of a value for messages: scalars as JSON text, strings cut to about
// maxChars, arrays and objects by kind and size ("an array of 3 values"). Bounded work for any value.
std::string describeJson(const nlohmann::json& value, std::size_t maxChars = 40);

// Outside text made fit for a log line: control bytes and bytes that are not well-formed UTF-8
// written as \xNN, cut after about maxChars bytes with "...".
std::string printableText(std::string_view text, std::size_t maxChars);

// Appends text as one JSON string, quotes included: '"' and '\\' escaped, control bytes as \u00NN,
// and each byte that is not part of well-formed UTF-8 (which parseJson refuses) as '?', so that
// whatever the text holds, the document written reads back.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace platform
