#pragma once
// Files the app writes (the preference file, the capture, script shots, anything added later):
// whole-file atomic replacement, the sweep of the temporaries a killed write leaves behind, and an
// advisory lock for a read-modify-write shared by several instances on one data directory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes a whole file atomically: temporary file in the same directory, write, fsync, rename over the
// target, fsync the directory. Returns false and fills `error` (naming the path and the reason) on
// failure, leaving any earlier file intact and no temporary behind.
// - A symbolic link at `file` is followed to its final target, which is replaced in its own directory
//   (the link stays a link, the target gets the new content).
// - Only a regular file is ever replaced: a directory, device, FIFO or socket at the path (or at the
//   link's target) is refused with an error and left as it is.
// - The temporary is "." + name + ".tmp-<pid>-<n>" (isWriterTemporary); after a write, the stale
//   temporaries of the same file left by killed processes are removed.
// - FileAccess::OwnerOnly makes the file readable and writable by its owner alone (0600) from the
//   moment its temporary exists, for files that hold a secret; Keep keeps the permissions of the
//   file it replaces (a new file gets the usual ones).
enum class FileAccess { Keep, OwnerOnly };
bool writeFileAtomic(const std::filesystem::path& file, const void* data, std::size_t size, std::string* error,
                     FileAccess access = FileAccess::Keep);

// Where a write to `file` lands: `file` itself or, when it is a symbolic link, its final target
// (relative links taken from the link's directory). False with `error` on a loop of links or a link
// that cannot be read.
bool resolveWriteTarget(const std::filesystem::path& file, std::filesystem::path& target, std::string* error);

// Whether a directory entry's name is one of writeFileAtomic's temporaries ("." + name +
// ".tmp-<pid>-<n>"); `pid` receives the writer's process id.
bool isWriterTemporary(std::string_view entryName, long* pid = nullptr);

// A file's last change (ns since the epoch) and size, from one look at it (std::filesystem asks
// the system once for each); nullopt when it cannot be looked at. What a reader compares to see
// whether a file changed since it read it.
struct FileStamp {
  std::int64_t changedNs = 0;
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::filesystem::path& file);

// Removes from `dir` the temporaries of writeFileAtomic whose writing process no longer exists, all
// of them or only those of the file `name`. Temporaries of live processes and every other entry are
// left alone. Returns how many were removed.
int sweepStaleTemporaries(const std::filesystem::path& dir, std::string_view name = {});

// An advisory lock (flock) on the lock file "." + name + ".lock" beside `file` (beside a symbolic
// link's target), held for the object's life. Waits up to `wait` for another holder. When the lock
// cannot be had (the directory is read-only, the file system has no locks, another holder hangs),
// held() is false and problem() says why: callers log it and go on without the lock rather than
// fail. Where flock is a no-op (the browser's file system) the lock is simply always held.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return held_; }
  const std::string& problem() const { return problem_; }
  static std::filesystem::path lockFileFor(const std::filesystem::path& file);

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string problem_;
};

}  // namespace platform
