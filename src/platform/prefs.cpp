/*
 * Keeps named integers in memory, mirrors them to a JSON file, and offers the file handling
 * beneath to other code. The constructor loads the file once and renames a bad one aside; after
 * that, lookups use memory alone, while setInt, deleteKey and save rewrite the whole file from
 * values_. A write fills a temporary file beside the target, syncs it and renames it over, so a
 * reader finds the old content or the new, not a mixture. If a bad file cannot be moved,
 * keepBadFile_ blocks writing until a later attempt clears the way.
 */
#include "platform/prefs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// A preference file is a few hundred bytes; anything far larger is not one of ours and is treated
// as corrupt rather than read into memory.
constexpr off_t kMaxPrefsFileBytes = 1 << 20;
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

// A short, single-line description of a JSON value for log messages.
std::string describe(const nlohmann::json& value) {
  // The replace handler substitutes bytes that are not valid UTF-8; the default handler would
  // throw from here.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  constexpr std::size_t kMax = 40;
  if (text.size() > kMax) text = text.substr(0, kMax) + "...";
  return text;
}

// The unsigned test comes first because is_number_integer is also true for unsigned values. So
// 2147483648 is refused by the first branch, -2147483648 is accepted by the second, and 1.5 or "7"
// matches neither and is refused.
bool toInt32(const nlohmann::json& value, int& out) {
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

// Renames `from` to `to` unless `to` exists. Returns 0, or the errno of the failure (EEXIST when
// the target is taken).
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot do it atomically; check first instead.
#endif
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symbolic link at the target also counts as
  // taken.
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

// One write call may accept only part of the data, so the loop advances by what was taken. On
// false, errno still holds the cause, which the caller reports.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Removes the temporary files that writeFileAtomic left next to `file` when a process was killed in
// the middle of a write ("." + name + ".tmp-<pid>-<n>"); files of live processes are left alone.
void removeStaleTemporaries(const fs::path& file) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string prefix = "." + file.filename().string() + ".tmp-";
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    // For ".prefs.json.tmp-1234-7" the rest is "1234-7", the dash is at 4 and the pid is 1234.
    // Names with other characters there, or with no digits before the dash, are skipped.
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    if (pid <= 0 || pid > INT_MAX) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves it
    // gone; EPERM means it runs under another user, so its file stays.
    if (pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

}  // namespace

bool writeFileAtomic(const fs::path& file, const void* data, std::size_t size, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = "cannot write " + quoted(file) + ": " + what + ": " + errnoText(err);
    return false;
  };
  if (file.empty() || !file.has_filename()) {
    if (error) *error = "cannot write " + quoted(file) + ": not a file name";
    return false;
  }
  // The temporary file must share the target's directory, because rename cannot cross file
  // systems. A bare "prefs.json" has no parent path, hence ".".
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");

  // Unique within the process (counter) and between processes (pid); O_EXCL settles the rest.
  static std::atomic<unsigned> counter{0};
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash is worth another attempt; a missing or read-only directory would fail the
    // same way each time.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int err = errno;
    return fail("cannot create a temporary file in " + quoted(dir), err);
  }

  // Takes a plain C string so nothing can change errno before it is read.
  auto abandon = [&](const char* what) {
    // Saved first, since close and unlink may overwrite errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return fail(what, err);
  };

  // Keep the permissions of the file being replaced.
  struct stat old {};
  // The mask keeps the permission bits and drops the file type. With no regular file to copy from,
  // the new file keeps 0666 less the umask.
  if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  if (!writeAll(fd, static_cast<const std::uint8_t*>(data), size)) return abandon("write failed");
  // The data has to reach the disk before the rename, or a power loss could leave the final name
  // pointing at incomplete content.
  if (::fsync(fd) != 0) return abandon("fsync failed");
  int closeResult = ::close(fd);
  // Stops abandon from closing the descriptor twice; another thread may already have been given
  // the same number.
  fd = -1;
  if (closeResult != 0) return abandon("close failed");
  if (std::rename(temp.c_str(), file.c_str()) != 0) return abandon("cannot rename the temporary file over it");

  // Make the rename itself durable. The new content is already in place, so a directory that cannot
  // be synced (some file systems refuse) does not make the write a failure.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// Loading takes no lock, as no other thread can hold the store before its constructor returns.
PrefStore::PrefStore(fs::path file) : file_(std::move(file)) { load(); }

void PrefStore::load() {
  removeStaleTemporaries(file_);
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return;  // first run: nothing saved yet
    setAside("cannot be opened (" + errnoText(err) + ")");
    return;
  }
  struct stat st {};
  std::string text;
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    problem = "cannot be read (" + errnoText(err) + ")";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file";
  } else if (st.st_size > kMaxPrefsFileBytes) {
    problem = "is too large (" + std::to_string(st.st_size) + " bytes)";
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (problem.empty()) {
      // Only a read of 0 bytes marks the end, so there must be room left to ask for more. A
      // 300-byte file fills the buffer, grows it to 4396, reads 0 and is cut back to 300.
      if (got == text.size()) text.resize(text.size() + 4096);  // the file grew since fstat
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        problem = "cannot be read (" + errnoText(err) + ")";
      }
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got > static_cast<std::size_t>(kMaxPrefsFileBytes)) problem = "is too large";
    }
    text.resize(got);
  }
  ::close(fd);
  if (problem.empty() && text.find_first_not_of(" \t\r\n") == std::string::npos) problem = "is empty";
  if (!problem.empty()) {
    setAside(problem);
    return;
  }

  nlohmann::json doc;
  try {
    // With exceptions off, a syntax error gives a discarded value; the catch below maps anything
    // still thrown, such as a failed allocation, to the same result.
    doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  } catch (const std::exception&) {
    doc = nlohmann::json(nlohmann::json::value_t::discarded);
  }
  if (doc.is_discarded()) {
    setAside("is not valid JSON (corrupt or truncated)");
    return;
  }
  if (!doc.is_object()) {
    setAside(std::string("does not hold a JSON object (its top level is ") + doc.type_name() + ")");
    return;
  }
  // A dropped member stays in the file until the next write, which stores values_ alone.
  for (const auto& [key, value] : doc.items()) {
    int v = 0;
    if (toInt32(value, v)) {
      values_[key] = v;
    } else {
      log::warning("prefs: dropping \"" + key + "\" from " + quoted(file_) + ": " + describe(value) +
                   " is not a 32-bit integer");
    }
  }
}

// Tries suffixes from 1 upwards and moves on only when a name is taken; any other result, success
// included, ends the search. When all slots are taken, `aside` becomes a pattern that serves only
// for the message.
int PrefStore::moveAside(fs::path& aside) {
  for (int n = 1; n <= kMaxCorruptSlots; ++n) {
    aside = file_;
    aside += ".corrupt-" + std::to_string(n);
    int err = renameNoReplace(file_, aside);
    if (err != EEXIST) return err;
  }
  aside = file_.string() + ".corrupt-<N>";
  return EEXIST;
}

void PrefStore::setAside(const std::string& reason) {
  fs::path aside;
  int err = moveAside(aside);
  if (err == 0) {
    log::warning("prefs: " + quoted(file_) + " " + reason + "; moved it to " + quoted(aside) +
                 " and starting with default preferences");
    return;
  }
  log::error("prefs: " + quoted(file_) + " " + reason + " and cannot be moved to " + quoted(aside) + " (" +
             errnoText(err) + "); leaving it untouched and starting with default preferences");
  keepBadFile_ = true;
}

// The caller must hold mutex_, which is not recursive, so nothing in here may call the locking
// public methods.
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
    std::string text;
    try {
      // Built from a sorted map, so equal values give identical text.
      nlohmann::json doc(values_);
      text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } catch (const std::exception& e) {
      error = std::string("cannot format preferences: ") + e.what();
    }
    if (error.empty()) {
      if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);  // a failure shows up in the write below
      }
      ok = writeFileAtomic(file_, text.data(), text.size(), &error);
    }
  }
  // Logs only when the outcome changes: success, failure, failure, success gives one error and one
  // info line.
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
  return values_.count(key) != 0;
}

// Memory changes before the write, so a failed write still leaves the new value readable. Setting
// that same value again returns early without a retry; the next real change or save() writes it.
void PrefStore::setInt(const std::string& key, int value) {
  std::lock_guard lock(mutex_);
  auto [it, inserted] = values_.try_emplace(key, value);
  if (!inserted) {
    if (it->second == value) return;
    it->second = value;
  }
  writeLocked();
}

void PrefStore::deleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key) == 0) return;
  writeLocked();
}

// Having no unchanged-value check, this also serves to retry after a failed write.
void PrefStore::save() {
  std::lock_guard lock(mutex_);
  writeLocked();
}

// Needs no lock, because file_ does not change after construction.
const fs::path& PrefStore::path() const { return file_; }

bool PrefStore::lastWriteOk() const {
  std::lock_guard lock(mutex_);
  return lastWriteOk_;
}

// A false result with an empty `problem` means the file is missing, which callers can treat as a
// first run. On every failure `text` comes back empty, so partial content is not handed out.
bool readDataFile(const fs::path& file, std::size_t maxBytes, std::string& text, std::string& problem) {
  text.clear();
  problem.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (err != ENOENT) problem = "cannot be opened (" + errnoText(err) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    problem = "cannot be read (" + errnoText(err) + ")";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    problem = "is too large (" + std::to_string(st.st_size) + " bytes)";
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (problem.empty()) {
      if (got == text.size()) text.resize(text.size() + 4096);  // the file grew since fstat
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        problem = "cannot be read (" + errnoText(err) + ")";
      }
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      // Checked after each read because the file can grow past the limit after fstat.
      if (got > maxBytes) problem = "is too large";
    }
    text.resize(got);
  }
  ::close(fd);
  if (problem.empty() && text.find_first_not_of(" \t\r\n") == std::string::npos) problem = "is empty";
  if (!problem.empty()) text.clear();
  return problem.empty();
}

// The result may also be ENOENT when `file` itself is gone; `aside` then names a path that was not
// created.
int moveDataFileAside(const fs::path& file, fs::path& aside) {
  for (int n = 1; n <= kMaxCorruptSlots; ++n) {
    aside = file;
    aside += ".corrupt-" + std::to_string(n);
    int err = renameNoReplace(file, aside);
    if (err != EEXIST) return err;
  }
  aside = file.string() + ".corrupt-<N>";
  return EEXIST;
}

void removeStaleTemporaryFiles(const fs::path& file) { removeStaleTemporaries(file); }

}  // namespace platform
