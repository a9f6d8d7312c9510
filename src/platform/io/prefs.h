#pragma once
// The preference store: a small map of named integers, and of texts under the keys declared as
// texts, kept in one JSON file, e.g.
//   {"colorL": 2, "nameL": "Hawks", "timeSet2": 450}
// Every change is written through to disk at once (atomically), so a value survives the app being
// killed straight after it was set. Bad files never stop the app: they are moved aside and the
// store starts empty, so every caller's default applies.
//
// Several instances may share one file (two windows on one data directory): a write takes the
// advisory lock beside the file, reads the file again and applies only the keys this store changed
// since its last write, so one instance never undoes another's change. A symbolic link at the path
// is followed; the link's target is the file that is read and replaced.
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io/files.h"  // writeFileAtomic, which the store writes through

namespace platform {

// What the text of a preference file holds, read without the file (the store's reading, on its own
// for tests and fuzzing).
struct PrefsText {
  bool ok = false;      // false: nothing in the text is usable and `problem` says why
  std::string problem;  // worded to follow the file's name: "is not valid JSON (...)", "is empty", ...
  std::map<std::string, int> values;
  std::map<std::string, std::string> texts;  // the members under text keys
  // The members not kept, each with the reason: {"fraction", "1.5 is not a 32-bit integer"}.
  std::vector<std::pair<std::string, std::string>> dropped;
};
// `textKeys` names the members that hold texts (a string of at most kMaxPrefText bytes of UTF-8);
// every other member holds an integer.
PrefsText readPrefsText(std::string_view text, const std::set<std::string>& textKeys = {});
constexpr std::size_t kMaxPrefText = 1024;

class PrefStore {
 public:
  // Opens the store kept in `file` (e.g. <data-dir>/prefs.json). A missing file is an empty store.
  // A corrupt, truncated, wrongly typed (non-object top level) or unreadable file is moved aside to
  // "<file>.corrupt-<N>" (N chosen so nothing is overwritten), a warning naming both paths is logged,
  // and the store starts empty (so every default applies). Members whose value is not an integer
  // (string, float, bool, null, out of 32-bit range, a number beyond any range such as 1e400) are
  // dropped with one warning each, keeping the rest.
  // `textKeys`: the keys whose values are texts (getText, setText); any other key holds an integer.
  explicit PrefStore(std::filesystem::path file, std::set<std::string> textKeys = {});

  int getInt(const std::string& key, int defaultValue) const;
  bool hasKey(const std::string& key) const;
  // Writes through at once: every setInt reaches the disk (so values written without an explicit save
  // still survive a kill). Writing an unchanged value does not touch the disk. Every write merges:
  // the keys other instances wrote meanwhile are kept, and read back into this store.
  void setInt(const std::string& key, int value);
  // A text key's value; `defaultValue` when it has none (or was dropped as bad).
  std::string getText(const std::string& key, const std::string& defaultValue) const;
  // Writes through like setInt. A key not declared as a text, a text that is not UTF-8 or one
  // longer than kMaxPrefText is refused (false, logged) and nothing changes.
  bool setText(const std::string& key, const std::string& value);
  // Removes the key and writes through; removing a key that is not there does not touch the disk.
  void deleteKey(const std::string& key);
  void save();  // explicit save; writes the file (atomically, merged) even when nothing changed
  const std::filesystem::path& path() const;
  // false after a write failed (read-only directory etc.); the value is kept in memory and an error naming
  // the path is logged once per failure streak. The app keeps running.
  bool lastWriteOk() const;

 private:
  void load();
  // Renames the file to the first free "<file>.corrupt-<N>"; returns 0 or the errno of the failure.
  int moveAside(std::filesystem::path& aside);
  void setAside(const std::string& reason, bool atStart);
  void writeLocked();
  // The values on disk now, with this store's pending changes applied; false when nothing may be
  // written (a bad file is in the way and cannot be moved aside), with `error`.
  bool mergedWithDisk(std::map<std::string, int>& merged, std::map<std::string, std::string>& mergedTexts,
                      std::string& error);

  std::filesystem::path file_;
  std::set<std::string> textKeys_;
  std::map<std::string, int> values_;
  std::map<std::string, std::string> texts_;
  // The keys this store changed since its last successful write: a value, or nullopt for a deletion.
  std::map<std::string, std::optional<int>> pending_;
  std::map<std::string, std::optional<std::string>> pendingTexts_;
  bool lockProblemLogged_ = false;
  mutable std::mutex mutex_;
  bool lastWriteOk_ = true;
  // Set when a bad file could not be moved aside: the store then never writes over it, so the
  // user's old file is not lost; every write reports failure instead.
  bool keepBadFile_ = false;
};

// The careful reading of a small file that the app keeps in its data directory (the match file reads
// its file this way). Returns true with the whole content in `text`. Returns false with `problem`
// empty when the file does not exist, or describing what is wrong with it (cannot be opened or read,
// not a regular file, larger than `maxBytes`, empty); a FIFO or device is never waited on.
bool readDataFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text, std::string& problem);
// Renames a damaged file to the first free "<file>.corrupt-<N>", never over another file. Returns 0
// or the errno of the failure; `aside` names the new path.
int moveDataFileAside(const std::filesystem::path& file, std::filesystem::path& aside);
// Removes the temporary files that writeFileAtomic left next to `file` in processes that were killed
// in the middle of a write; those of live processes are left alone (sweepStaleTemporaries for one name).
void removeStaleTemporaryFiles(const std::filesystem::path& file);

}  // namespace platform
