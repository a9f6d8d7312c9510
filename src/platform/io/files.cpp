#include "platform/io/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/backends/backend.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit for a path

std::string quoted(const fs::path& p) { return "'" + p.native() + "'"; }

std::string errnoText(int err) { return std::strerror(err); }

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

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

fs::path directoryOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

}  // namespace

bool resolveWriteTarget(const fs::path& file, fs::path& target, std::string* error) {
  target = file;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;  // missing or not a link
    if (hops == kMaxLinks) {
      if (error) *error = "cannot write " + quoted(file) + ": too many levels of symbolic links";
      return false;
    }
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t(PATH_MAX), '\0');
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      const int err = n < 0 ? errno : ENAMETOOLONG;
      if (error) *error = "cannot write " + quoted(file) + ": cannot read the link " + quoted(target) + ": " + errnoText(err);
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    const fs::path next(link);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

bool isWriterTemporary(std::string_view name, long* pid) {
  constexpr std::string_view kMark = ".tmp-";
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return false;  // "." + a name of at least one byte
  const std::string_view rest = name.substr(mark + kMark.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || rest[0] == '0') return false;
  long value = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (i == dash) continue;
    if (c < '0' || c > '9') return false;
    if (i < dash) {
      if (value > INT_MAX / 10) return false;
      value = value * 10 + (c - '0');
    }
  }
  if (value <= 0 || value > INT_MAX) return false;
  if (pid) *pid = value;
  return true;
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + std::int64_t(st.st_mtim.tv_nsec),
                   std::uintmax_t(st.st_size)};
}

int sweepStaleTemporaries(const fs::path& dir, std::string_view name) {
  const std::string prefix = name.empty() ? std::string() : "." + std::string(name) + ".tmp-";
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!prefix.empty() && entry.rfind(prefix, 0) != 0) continue;
    long pid = 0;
    if (!isWriterTemporary(entry, &pid)) continue;
    // Only a temporary whose writer is gone (the page runs one instance, under one pid, and
    // writes without threads: there, every one is left over).
    if (backend::writerMayBeAlive(pid)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

bool writeFileAtomic(const fs::path& file, const void* data, std::size_t size, std::string* error, FileAccess access) {
  if (file.empty() || !file.has_filename()) {
    if (error) *error = "cannot write " + quoted(file) + ": not a file name";
    return false;
  }
  fs::path target;
  if (!resolveWriteTarget(file, target, error)) return false;
  const std::string shown = target == file ? quoted(file) : quoted(file) + " (a link to " + quoted(target) + ")";
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = "cannot write " + shown + ": " + what + ": " + errnoText(err);
    return false;
  };
  if (!target.has_filename()) {
    if (error) *error = "cannot write " + shown + ": not a file name";
    return false;
  }

  // Only a regular file is replaced; anything else keeps its place (a device node, a FIFO someone
  // reads, a directory of files).
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    if (error) *error = "cannot write " + shown + ": it is " + kindOf(old.st_mode) + ", not a regular file";
    return false;
  }
  const fs::path dir = directoryOf(target);

  // Unique within the process (counter) and between processes (pid); O_EXCL settles the rest.
  static std::atomic<unsigned> counter{0};
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                access == FileAccess::OwnerOnly ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int err = errno;
    return fail("cannot create a temporary file in " + quoted(dir), err);
  }

  // Takes a plain C string so nothing can change errno before it is read.
  auto abandon = [&](const char* what) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return fail(what, err);
  };

  // Keep the permissions of the file being replaced.
  if (access == FileAccess::OwnerOnly) ::fchmod(fd, 0600);
  else if (exists) ::fchmod(fd, old.st_mode & 07777);

  if (!writeAll(fd, static_cast<const std::uint8_t*>(data), size)) return abandon("write failed");
  if (::fsync(fd) != 0) return abandon("fsync failed");
  int closeResult = ::close(fd);
  fd = -1;
  if (closeResult != 0) return abandon("close failed");
  if (std::rename(temp.c_str(), target.c_str()) != 0) return abandon("cannot rename the temporary file over it");

  // Make the rename itself durable. The new content is already in place, so a directory that cannot
  // be synced (some file systems refuse) does not make the write a failure.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  // Another process killed in the middle of its write may have left its temporary. (The page is
  // the only writer and its storage is saved between frames: its stores sweep when they open.)
  if (backend::sweepsAfterEachWrite()) sweepStaleTemporaries(dir, target.filename().native());
  return true;
}

fs::path FileLock::lockFileFor(const fs::path& file) {
  fs::path target;
  if (!resolveWriteTarget(file, target, nullptr)) target = file;
  return directoryOf(target) / ("." + target.filename().string() + ".lock");
}

FileLock::FileLock(const fs::path& file, std::chrono::milliseconds wait) {
  const fs::path lockFile = lockFileFor(file);
  // Never through a link, never blocking on whatever stands there; a read-only descriptor is
  // enough for flock, so a lock file someone else created still serves.
  fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    const int err = errno;
    problem_ = "cannot open the lock file " + quoted(lockFile) + ": " + errnoText(err);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int err = backend::tryLockExclusive(fd_);
    if (err == 0) {
      held_ = true;
      return;
    }
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      problem_ = err == EWOULDBLOCK ? "the lock file " + quoted(lockFile) + " is still held by another process"
                                    : "cannot lock " + quoted(lockFile) + ": " + errnoText(err);
      ::close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace platform
