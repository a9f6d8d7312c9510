// The file writer where outside things stand at the path: links, devices, FIFOs, sockets,
// directories; and the sweep of temporaries that killed writes leave behind.
#include "platform/io/files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

bool write(const fs::path& file, const std::string& content, std::string& error) {
  return platform::writeFileAtomic(file, content.data(), content.size(), &error);
}

// A process id that is certainly not running: a child that has exited and been reaped.
long deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) _exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(WriteFileAtomicLinks, ALinkIsFollowedAndStaysALink) {
  TempDir dir;
  fs::create_directories(dir.path / "a" / "b");
  const fs::path target = dir.path / "a" / "b" / "real.png";
  writeFile(target, "old");
  struct Case {
    const char* name;
    std::function<void(const fs::path& link)> make;
  };
  const Case cases[] = {
      {"absolute link", [&](const fs::path& link) { fs::create_symlink(target, link); }},
      {"relative link", [&](const fs::path& link) { fs::create_symlink("a/b/real.png", link); }},
      {"link to a link", [&](const fs::path& link) {
         fs::create_symlink("b/real.png", dir.path / "a" / "hop");
         fs::create_symlink("a/hop", link);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path link = dir.path / ("link" + std::to_string(n));
    c.make(link);
    const std::string content = "content " + std::to_string(n++);
    std::string error;
    ASSERT_TRUE(write(link, content, error)) << error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(entries(dir.path / "a" / "b"), std::vector<std::string>{"real.png"});  // no temporary left
    std::error_code ec;
    fs::remove(dir.path / "a" / "hop", ec);
  }

  // A dangling link gets its target created; a loop of links is an error.
  fs::create_symlink("a/b/new.png", dir.path / "dangling");
  std::string error;
  ASSERT_TRUE(write(dir.path / "dangling", "made", error)) << error;
  EXPECT_EQ(readFile(dir.path / "a" / "b" / "new.png"), "made");
  fs::create_symlink("loop2", dir.path / "loop1");
  fs::create_symlink("loop1", dir.path / "loop2");
  EXPECT_FALSE(write(dir.path / "loop1", "x", error));
  EXPECT_TRUE(contains(error, "loop1") && contains(error, "symbolic links")) << error;
}

// Only a regular file is ever replaced: whatever else stands at the path (or at a link's target)
// is refused by name and stays as it was (a `shot` to a device path among them).
TEST(WriteFileAtomicLinks, AnythingButARegularFileIsRefusedAndLeftAlone) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* kind;  // in the message
    std::function<bool(const fs::path&)> make;
    mode_t type;
  };
  const Case cases[] = {
      {"directory", "a directory", [](const fs::path& p) { return fs::create_directory(p); }, S_IFDIR},
      {"fifo", "a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, S_IFIFO},
      {"socket", "a socket",
       [](const fs::path& p) {
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         if (p.native().size() >= sizeof(addr.sun_path)) return false;
         std::copy(p.native().begin(), p.native().end(), addr.sun_path);
         const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
         ::close(fd);
         return ok;
       },
       S_IFSOCK},
      // The same node as /dev/null, made here; only root may make one.
      {"character device", "a character device",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR},
  };
  for (const Case& c : cases) {
    for (bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (throughLink ? " through a link" : ""));
      const fs::path node = dir.path / (std::string(c.name) + (throughLink ? "-target" : ""));
      if (!c.make(node)) {
        if (std::string(c.name) == "character device") continue;  // not root here
        FAIL() << "cannot make the " << c.name;
      }
      fs::path path = node;
      if (throughLink) {
        path = dir.path / (std::string(c.name) + "-link");
        fs::create_symlink(node.filename(), path);
      }
      std::string error;
      EXPECT_FALSE(write(path, "PNG bytes", error));
      EXPECT_TRUE(contains(error, path.string()) && contains(error, c.kind) && contains(error, "not a regular file"))
          << error;
      struct stat st {};
      ASSERT_EQ(::lstat(node.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
      if (throughLink) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
      }
    }
  }
  for (const auto& name : entries(dir.path)) EXPECT_FALSE(contains(name, ".tmp-")) << name;
}

// The sweep removes the temporaries of writers that are gone, for every file the app writes (the
// capture and the match file as much as the preferences), and nothing else.
TEST(SweepStaleTemporaries, RemovesOnlyTheWritersTemporariesOfDeadProcesses) {
  TempDir dir;
  const std::string dead = std::to_string(deadPid());
  const std::string live = std::to_string(::getppid());
  const std::vector<std::string> stale = {".ss.png.tmp-" + dead + "-0", ".prefs.json.tmp-" + dead + "-17",
                                          ".match.json.tmp-" + dead + "-3", ".a.tmp-b.tmp-" + dead + "-1"};
  const std::vector<std::string> kept = {
      ".ss.png.tmp-" + live + "-0",   // its writer still runs
      "ss.png.tmp-" + dead + "-0",    // not hidden: not ours
      ".tmp-" + dead + "-0",          // no file name
      ".ss.png.tmp-" + dead,          // no counter
      ".ss.png.tmp-" + dead + "-",    // no counter
      ".ss.png.tmp-0" + dead + "-1",  // not how a pid is written
      ".ss.png.tmp-" + dead + "-1x",  // trailing junk
      ".ss.png.tmp-abc-1",            // not a pid
      ".notes.tmp",                   // the user's
      ".prefs.json.lock",             // the writers' lock
      "ss.png",
      "prefs.json",
  };
  for (const auto& name : stale) writeFile(dir.path / name, "partial");
  for (const auto& name : kept) writeFile(dir.path / name, "keep");
  fs::create_directory(dir.path / (".dir.tmp-" + dead + "-0"));  // a directory is never removed

  EXPECT_EQ(platform::sweepStaleTemporaries(dir.path, "prefs.json"), 1);  // one file's only
  EXPECT_FALSE(fs::exists(dir.path / stale[1]));
  EXPECT_TRUE(fs::exists(dir.path / stale[0]));

  EXPECT_EQ(platform::sweepStaleTemporaries(dir.path), 3);
  std::vector<std::string> want = kept;
  want.push_back(".dir.tmp-" + dead + "-0");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(entries(dir.path), want);
}

// At start the engine sweeps its data directory, so a capture temporary left by a kill during its
// write goes as well as the preference file's.
TEST(SweepStaleTemporaries, TheEngineSweepsItsDataDirectoryAtStart) {
  TempDir dir;
  const std::string dead = std::to_string(deadPid());
  writeFile(dir.path / (".ss.png.tmp-" + dead + "-4"), "half a PNG");
  writeFile(dir.path / (".match.json.tmp-" + dead + "-0"), "{\"half");
  writeFile(dir.path / "ss.png", "the last capture");
  testing_support::TestAppOptions options;
  options.dataDir = dir.path;
  testing_support::TestApp app(options);
  EXPECT_EQ(entries(dir.path), std::vector<std::string>{"ss.png"});
  EXPECT_TRUE(app.logged("removed 2 temporary file(s)"));
}

}  // namespace
