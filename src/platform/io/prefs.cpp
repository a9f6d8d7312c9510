/*
 * Keeps integer and text preferences in memory and mirrors them to one JSON file that several
 * program instances may share. Construction loads the file into values_ and texts_; getters answer
 * from those maps. Setters and deleteKey update the maps, note the change in pending_ or
 * pendingTexts_ and call writeLocked, which rereads the file, lays the pending changes over it and
 * replaces it. A file that cannot be used is renamed out of the way, and while that fails
 * keepBadFile_ stops writes from replacing it. Apart from the constructor's load, the maps and
 * flags are used under mutex_.
 */
#include "platform/io/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/io/json.h"
#include "platform/base/log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// A preference file is a few hundred bytes; anything far larger is not one of ours and is treated
// as corrupt rather than read into memory.
constexpr std::size_t kMaxPrefsFileBytes = 1 << 20;
// Upper bound on the numbered names moveDataFileAside tries before it gives up with EEXIST.
constexpr int kMaxCorruptSlots = 10000;

std::string quoted(const fs::path& p) {
  std::string out;
  out.reserve(p.native().size() + 2);
  out += '\'';
  out += p.native();
  out += '\'';
  return out;
}

std::string errnoText(int err) { return std::strerror(err); }

// Accepts integers from INT_MIN to INT_MAX and leaves `out` untouched otherwise. Booleans,
// strings, null and floating-point numbers such as 3.0 are refused, not converted.
bool toInt32(const nlohmann::json& value, int& out) {
  // Unsigned has to be tested first, because is_number_integer() is true for unsigned values too.
  // Read as int64, 18446744073709551615 would become -1 and pass the range check below.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT_MAX)) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
  }
  return false;
}

// Builds the JSON Pointer of a top-level member, for comparison with the pointers parseJson
// reports. `~` and `/` are special there and get escaped: the key a/b~c becomes /a~1b~0c.
std::string memberPointer(const std::string& key) {
  std::string pointer = "/";
  for (char c : key) {
    if (c == '~') pointer += "~0";
    else if (c == '/') pointer += "~1";
    else pointer += c;
  }
  return pointer;
}

// Renames `from` to `to` unless `to` exists. Returns 0, or the errno of the failure (EEXIST when
// the target is taken).
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the flag or the call is not supported here. Any other errno, EEXIST
  // included, is the real answer and goes back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot do it atomically; check first instead.
#endif
  std::error_code ec;
  // rename() would silently replace an existing file, hence the check. symlink_status does not
  // follow links, so a dangling symlink also counts as a taken name.
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

}  // namespace

namespace {
// Strict UTF-8 check: takes the sequence length from the lead byte, gathers the code point from
// the continuation bytes, then checks its range. E2 82 AC gives 0x2, then 0x82, then 0x20AC, which
// is accepted. An empty string is valid.
bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A length of 0 marks a byte that cannot start a sequence: a stray continuation byte, C0 or C1
    // (which could only begin overlong forms), or anything above F4.
    std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : (c & (0x7Fu >> len));
    for (std::size_t k = 1; k < len; ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (n & 0x3Fu);
    }
    // Smallest code point that needs each length, indexed by `len`. It refuses overlong forms the
    // lead byte lets through, such as E0 80 80, which decodes to 0. The other tests refuse
    // surrogates (ED A0 80 is 0xD800) and values past the Unicode limit (F4 90 80 80 is 0x110000).
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}
}  // namespace

// Sorts the members of a preferences document into texts and integers. Unusable text as a whole
// leaves `ok` unset and puts the reason in `problem`, worded to follow the file name in a log
// line. A single bad member only lands in `dropped` and the rest is kept.
PrefsText readPrefsText(std::string_view text, const std::set<std::string>& textKeys) {
  PrefsText out;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    out.problem = "is empty";
    return out;
  }
  JsonOptions options;
  options.outOfRangeAsNull = true;  // one unreadable number costs its member, not the whole file
  JsonReadResult doc = parseJson(text, options);
  if (!doc.ok) {
    out.problem = "is not valid JSON (" + doc.error + ")";
    return out;
  }
  if (!doc.value.is_object()) {
    out.problem = std::string("does not hold a JSON object (its top level is ") + doc.value.type_name() + ")";
    return out;
  }
  out.ok = true;
  for (const auto& [key, value] : doc.value.items()) {
    // The key decides the expected type, not the value: a number under a text key is dropped, and
    // so is a string under any other key.
    if (textKeys.count(key)) {
      if (value.is_string()) {
        const auto& t = value.get_ref<const std::string&>();
        if (t.size() <= kMaxPrefText && validUtf8(t)) {
          out.texts[key] = t;
          continue;
        }
        out.dropped.emplace_back(key, t.size() > kMaxPrefText ? "a text of " + std::to_string(t.size()) + " bytes is too long"
                                                              : std::string("a text that is not UTF-8"));
        continue;
      }
      out.dropped.emplace_back(key, describeJson(value) + " is not a text");
      continue;
    }
    int v = 0;
    if (toInt32(value, v)) {
      out.values[key] = v;
      continue;
    }
    std::string reason = describeJson(value) + " is not a 32-bit integer";
    // A null may be a number the parser could not represent, replaced because of outOfRangeAsNull.
    // Finding its pointer in the list lets the message quote the number as written; a null really
    // in the file keeps the general reason.
    if (value.is_null()) {
      const std::string pointer = memberPointer(key);
      for (const auto& o : doc.outOfRange)
        if (o.pointer == pointer) reason = o.text + " is beyond the range of any number";
    }
    out.dropped.emplace_back(key, std::move(reason));
  }
  return out;
}

PrefStore::PrefStore(fs::path file, std::set<std::string> textKeys)
    : file_(std::move(file)), textKeys_(std::move(textKeys)) {
  load();
}

void PrefStore::load() {
  fs::path target;
  // If the target cannot be resolved, file_ itself is used. A bare file name has no parent path,
  // so the sweep then looks in the current directory.
  if (!resolveWriteTarget(file_, target, nullptr)) target = file_;
  sweepStaleTemporaries(target.has_parent_path() ? target.parent_path() : fs::path("."), target.filename().native());
  std::string text, problem;
  switch (readTextFile(file_, kMaxPrefsFileBytes, text, problem)) {
    case FileReadStatus::Missing:
      return;  // first run: nothing saved yet
    case FileReadStatus::Failed:
      setAside(problem, /*atStart=*/true);
      return;
    case FileReadStatus::Ok:
      break;
  }
  PrefsText read = readPrefsText(text, textKeys_);
  if (!read.ok) {
    setAside(read.problem, /*atStart=*/true);
    return;
  }
  values_ = std::move(read.values);
  texts_ = std::move(read.texts);
  // Loading does not rewrite the file, so a dropped member stays on disk until the next successful
  // write, which is built from the readable members only.
  for (const auto& [key, reason] : read.dropped)
    log::warning("prefs: dropping \"" + printableText(key, 80) + "\" from " + quoted(file_) + ": " + reason);
}

int PrefStore::moveAside(fs::path& aside) { return moveDataFileAside(file_, aside); }

// Moves the unusable file to a free .corrupt-N name so that a new one can take its place. If that
// fails, keepBadFile_ makes writeLocked retry the move before it writes anything.
void PrefStore::setAside(const std::string& reason, bool atStart) {
  fs::path aside;
  int err = moveAside(aside);
  if (err == 0) {
    log::warning("prefs: " + quoted(file_) + " " + reason + "; moved it to " + quoted(aside) +
                 (atStart ? " and starting with default preferences" : " and saving the preferences in its place"));
    return;
  }
  log::error("prefs: " + quoted(file_) + " " + reason + " and cannot be moved to " + quoted(aside) + " (" +
             errnoText(err) + "); leaving it untouched" +
             (atStart ? " and starting with default preferences" : ""));
  keepBadFile_ = true;
}

// Computes what the file should hold next: the members on disk now, overlaid with this store's
// unsaved changes. If disk has a=1, b=2 and only b=5 is pending here, the result is a=1, b=5, even
// if this store still remembers an older a. Returns false only when a bad file could not be moved
// aside.
bool PrefStore::mergedWithDisk(std::map<std::string, int>& merged, std::map<std::string, std::string>& mergedTexts,
                               std::string& error) {
  // With no file (or a bad one set aside), this store's own values are all there is.
  merged = values_;
  mergedTexts = texts_;
  std::string text, problem;
  FileReadStatus status = readTextFile(file_, kMaxPrefsFileBytes, text, problem);
  if (status == FileReadStatus::Ok) {
    PrefsText read = readPrefsText(text, textKeys_);
    if (read.ok) {
      merged = std::move(read.values);
      mergedTexts = std::move(read.texts);
      for (const auto& [key, reason] : read.dropped)
        log::warning("prefs: dropping \"" + printableText(key, 80) + "\" from " + quoted(file_) + ": " + reason);
    } else {
      problem = read.problem;
      status = FileReadStatus::Failed;
    }
  }
  if (status == FileReadStatus::Failed) {
    setAside(problem, /*atStart=*/false);
    if (keepBadFile_) {
      error = "an unreadable file is in the way and cannot be moved aside";
      return false;
    }
  }
  // An empty optional marks a deletion. Without it, a key deleted here would come back from the
  // copy just read from disk.
  for (const auto& [key, change] : pending_) {
    if (change) merged[key] = *change;
    else merged.erase(key);
  }
  for (const auto& [key, change] : pendingTexts_) {
    if (change) mergedTexts[key] = *change;
    else mergedTexts.erase(key);
  }
  return true;
}

// Callers hold mutex_. On failure the pending changes are kept, so the next call tries them again
// together with any newer ones.
void PrefStore::writeLocked() {
  std::string error;
  bool ok = false;
  if (keepBadFile_) {
    // The unreadable file is still in the way; try once more to move it aside before writing.
    fs::path aside;
    int err = moveAside(aside);
    if (err == 0) {
      keepBadFile_ = false;
      log::warning("prefs: moved the unreadable " + quoted(file_) + " to " + quoted(aside));
    } else if (err == ENOENT) {
      keepBadFile_ = false;  // someone removed it meanwhile; nothing is in the way any more
    } else {
      error = "the unreadable file cannot be moved to " + quoted(aside) + ": " + errnoText(err);
    }
  }
  if (!keepBadFile_) {
    if (file_.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(file_.parent_path(), ec);  // a failure shows up in the write below
    }
    // Read, merge and replace under the lock, so two instances' writes queue instead of crossing.
    FileLock lock(file_);
    std::map<std::string, int> merged;
    std::map<std::string, std::string> mergedTexts;
    if (mergedWithDisk(merged, mergedTexts, error)) {
      std::string text;
      try {
        nlohmann::json doc(merged);
        for (const auto& [key, value] : mergedTexts) doc[key] = value;
        // The replace handler writes invalid UTF-8, possible in an integer key, as U+FFFD instead
        // of throwing. With no preferences at all the result is still an object, {}, which
        // readPrefsText accepts.
        text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
      } catch (const std::exception& e) {
        error = std::string("cannot format preferences: ") + e.what();
      }
      if (error.empty()) ok = writeFileAtomic(file_, text.data(), text.size(), &error);
    }
    if (ok) {
      values_ = std::move(merged);  // what the other instances wrote is now read here too
      texts_ = std::move(mergedTexts);
      pending_.clear();
      pendingTexts_.clear();
      // A lock that cannot be had is not worth failing the write for; say so once.
      if (!lock.held() && !lockProblemLogged_)
        log::warning("prefs: wrote " + quoted(file_) + " without the lock (" + lock.problem() +
                     "); a change another instance makes at the same moment can be lost");
      lockProblemLogged_ = !lock.held();
    }
  }
  // Logs only when the outcome changes: of three failed saves in a row after a good one, just the
  // first is reported, and the next success is announced once.
  if (!ok && lastWriteOk_) {
    log::error("prefs: cannot save preferences to " + quoted(file_) + " (" + error +
               "); changes are kept in memory only");
  } else if (ok && !lastWriteOk_) {
    log::info("prefs: saving preferences to " + quoted(file_) + " works again");
  }
  lastWriteOk_ = ok;
}

int PrefStore::getInt(const std::string& key, int defaultValue) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool PrefStore::hasKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) != 0 || texts_.count(key) != 0;
}

std::string PrefStore::getText(const std::string& key, const std::string& defaultValue) const {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(key);
  return it == texts_.end() ? defaultValue : it->second;
}

// Applies the same key, length and UTF-8 rules as readPrefsText, so an accepted text is not
// dropped when read back. True means the text was accepted, not that it reached the disk;
// lastWriteOk() tells that.
bool PrefStore::setText(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (!textKeys_.count(key) || value.size() > kMaxPrefText || !validUtf8(value)) {
    log::error("prefs: refusing a text for \"" + printableText(key, 80) + "\" (" +
               (!textKeys_.count(key) ? std::string("not a text key") : value.size() > kMaxPrefText ? "too long" : "not UTF-8") +
               ")");
    return false;
  }
  auto [it, inserted] = texts_.try_emplace(key, value);
  if (!inserted) {
    if (it->second == value) return true;
    it->second = value;
  }
  pendingTexts_[key] = value;
  writeLocked();
  return true;
}

// Setting the value already held in memory returns without touching the file.
void PrefStore::setInt(const std::string& key, int value) {
  std::lock_guard lock(mutex_);
  auto [it, inserted] = values_.try_emplace(key, value);
  if (!inserted) {
    if (it->second == value) return;
    it->second = value;
  }
  pending_[key] = value;
  writeLocked();
}

// A key this store does not hold causes no write and leaves no deletion pending.
void PrefStore::deleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (texts_.erase(key) != 0) {
    pendingTexts_[key] = std::nullopt;
    writeLocked();
    return;
  }
  if (values_.erase(key) == 0) return;
  pending_[key] = std::nullopt;
  writeLocked();
}

// Writes even with nothing pending, which retries changes left by a failed save and also takes in
// what other instances have written.
void PrefStore::save() {
  std::lock_guard lock(mutex_);
  writeLocked();
}

const fs::path& PrefStore::path() const { return file_; }

bool PrefStore::lastWriteOk() const {
  std::lock_guard lock(mutex_);
  return lastWriteOk_;
}

// On false, an empty `problem` means the file does not exist, and a filled one says why it cannot
// be used. `text` is then cleared, so no partial content gets out.
bool readDataFile(const fs::path& file, std::size_t maxBytes, std::string& text, std::string& problem) {
  problem.clear();
  FileReadStatus status = readTextFile(file, maxBytes, text, problem);
  if (status == FileReadStatus::Missing) problem.clear();
  if (status == FileReadStatus::Ok && text.find_first_not_of(" \t\r\n") == std::string::npos) problem = "is empty";
  if (status != FileReadStatus::Ok || !problem.empty()) {
    text.clear();
    return false;
  }
  return true;
}

// Tries .corrupt-1, .corrupt-2 and so on until a name is free, so earlier set-aside files are not
// overwritten. Returns 0 or an errno; ENOENT means there was no file to move. `aside` holds the
// last name tried even on failure, for use in messages.
int moveDataFileAside(const fs::path& file, fs::path& aside) {
  for (int n = 1; n <= kMaxCorruptSlots; ++n) {
    aside = file;
    aside += ".corrupt-" + std::to_string(n);
    int err = renameNoReplace(file, aside);
    if (err != EEXIST) return err;
  }
  // Every number is taken, so messages get a pattern here and not a real path.
  aside = file.string() + ".corrupt-<N>";
  return EEXIST;
}

void removeStaleTemporaryFiles(const fs::path& file) {
  sweepStaleTemporaries(file.has_parent_path() ? file.parent_path() : fs::path("."), file.filename().native());
}

}  // namespace platform
