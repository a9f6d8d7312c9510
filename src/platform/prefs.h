#pragma once
// The preference store: a small map of named integers kept in one JSON file, e.g.
//   {"colorL": 2, "timeSet2": 450}
// Every change is written through to disk at once (atomically), so a value survives the app being
// killed straight after it was set. Bad files never stop the app: they are moved aside and the
// store starts empty, so every caller's default applies.
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace platform {

class PrefStore {
 public:
  // Opens the store kept in `file` (e.g. <data-dir>/prefs.json). A missing file is an empty store.
  // A corrupt, truncated, wrongly typed (non-object top level) or unreadable file is moved aside to
  // "<file>.corrupt-<N>" (N chosen so nothing is overwritten), a warning naming both paths is logged,
  // and the store starts empty (so every default applies). Members whose value is not an integer
  // (string, float, bool, null, out of 32-bit range) are dropped with one warning each, keeping the rest.
  explicit PrefStore(std::filesystem::path file);

  int getInt(const std::string& key, int defaultValue) const;
  bool hasKey(const std::string& key) const;
  // Writes through at once: every setInt reaches the disk (so values written without an explicit save
  // still survive a kill). Writing an unchanged value does not touch the disk.
  void setInt(const std::string& key, int value);
  // Removes the key and writes through; removing a key that is not there does not touch the disk.
  void deleteKey(const std::string& key);
  void save();  // explicit save; writes the file (atomically) even when nothing changed
  const std::filesystem::path& path() const;
  // false after a write failed (read-only directory etc.); the value is kept in memory and an error naming
  // the path is logged once per failure streak. The app keeps running.
  bool lastWriteOk() const;

 private:
  void load();
  // Renames the file to the first free "<file>.corrupt-<N>"; returns 0 or the errno of the failure.
  int moveAside(std::filesystem::path& aside);
  void setAside(const std::string& reason);
  void writeLocked();

  std::filesystem::path file_;
  std::map<std::string, int> values_;
  mutable std::mutex mutex_;
  bool lastWriteOk_ = true;
  // Set when a bad file could not be moved aside: the store then never writes over it, so the
  // user's old file is not lost; every write reports failure instead.
  bool keepBadFile_ = false;
};

// Writes a whole file atomically: temporary file in the same directory, write, fsync, rename over the
// target, fsync the directory. Returns false and fills `error` (naming the path and strerror) on failure,
// leaving any earlier file intact and no temporary behind.
bool writeFileAtomic(const std::filesystem::path& file, const void* data, std::size_t size, std::string* error);

// The careful reading of a small file that the app keeps in its data directory (the match file reads
// its file this way). Returns true with the whole content in `text`. Returns false with `problem`
// empty when the file does not exist, or describing what is wrong with it (cannot be opened or read,
// not a regular file, larger than `maxBytes`, empty); a FIFO or device is never waited on.
bool readDataFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text, std::string& problem);
// Renames a damaged file to the first free "<file>.corrupt-<N>", never over another file. Returns 0
// or the errno of the failure; `aside` names the new path.
int moveDataFileAside(const std::filesystem::path& file, std::filesystem::path& aside);
// Removes the temporary files that writeFileAtomic left next to `file` in processes that were killed
// in the middle of a write; those of live processes are left alone.
void removeStaleTemporaryFiles(const std::filesystem::path& file);

}  // namespace platform
