/*
 * Runs PrefStore, a store of integers and texts kept in one JSON file, and writeFileAtomic against
 * real files in throwaway directories. A typical test puts a file in place, opens a store on it,
 * changes values, then checks three views of the result: what the store returns, what is on disk,
 * and what was logged. Opening a second store on the same path shows that a value came from the
 * file and not from memory. Write failures are provoked through the system itself, with a
 * directory that refuses new entries or a limit on file size, so the guards that set them up must
 * be undone before the directory can be removed.
 */
#include "platform/io/prefs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/log.h"

namespace {

namespace fs = std::filesystem;
using platform::PrefStore;
using platform::log::Level;

// A fresh directory per test, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer; afterwards
    // the same string holds the real directory name.
    std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() {
    // The overload taking an error_code reports failure without throwing, which matters in a
    // destructor: an exception there would end the whole test run.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Collects log lines from construction to destruction. The sink holds this object's address, so a
// LogCapture must not be copied or moved. The line list is declared before the handle so that it
// exists when the sink is registered, and the sink is removed before the list is destroyed.
struct LogCapture {
  std::vector<std::pair<Level, std::string>> lines;
  int handle = platform::log::addSink([this](Level level, const std::string& line) { lines.emplace_back(level, line); });
  ~LogCapture() { platform::log::removeSink(handle); }
  std::vector<std::string> at(Level level) const {
    std::vector<std::string> out;
    for (const auto& [l, text] : lines)
      if (l == level) out.push_back(text);
    return out;
  }
};

// Tells a file that cannot be opened (nullopt) from an empty one (an empty string). Copying an
// empty file sets the fail bit on the string stream, but str() still returns the empty text.
std::optional<std::string> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A failed ASSERT_TRUE returns from this helper only; the test is marked failed but carries on.
// The assertion also needs the helper to return void.
void writeFile(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << p;
}

// Directory iteration has no defined order, so the names are sorted to compare with a fixed list.
// Dot files such as the lock file are included.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// Makes a directory refuse new entries and renames. Permission bits do not stop root, so when
// they are not enough the directory is also marked immutable (root, ext4 and similar).
class ReadOnlyDir {
 public:
  // Tries permission bits first and probes whether they work. The error a later write should meet
  // depends on the step that succeeded: EACCES for permissions, EPERM for the immutable flag. If
  // neither stops the probe, the code stays 0 and the test is skipped.
  explicit ReadOnlyDir(fs::path dir) : dir_(std::move(dir)) {
    ::chmod(dir_.c_str(), 0555);
    if (!canCreate()) {
      errno_ = EACCES;
      return;
    }
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // The current flags are read first so that setting the immutable bit keeps the others the
    // directory already has.
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) immutable_ = true;
    }
    if (fd >= 0) ::close(fd);
    // Setting the flag is not taken as proof: the code is recorded only once a new probe is
    // refused.
    if (immutable_ && !canCreate()) errno_ = EPERM;
  }
  ~ReadOnlyDir() { release(); }
  // 0 when the directory could not be made read-only here.
  int expectedErrno() const { return errno_; }
  // The immutable flag has to go before the chmod, because an immutable directory refuses mode
  // changes as well. A second call, such as the destructor's after an explicit release, only
  // repeats the chmod. Guards are locals of the test body, so they are released before the
  // fixture's TempDir deletes the tree.
  void release() {
    if (immutable_) {
      int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
      immutable_ = false;
    }
    ::chmod(dir_.c_str(), 0755);
    // From here expectedErrno() returns 0, so a test that compares error texts must read it before
    // releasing.
    errno_ = 0;
  }

 private:
  // Tests by really creating a file, since mode bits alone say nothing about root. The probe is
  // unlinked at once so that it does not show up in later directory listings.
  bool canCreate() const {
    const fs::path probe = dir_ / ".probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  }
  fs::path dir_;
  bool immutable_ = false;
  int errno_ = 0;
};

// This is a macro because GTEST_SKIP returns from the function it stands in. Used in a test body,
// even inside a nested block, it leaves the whole test, and the guard's destructor still runs.
#define REQUIRE_READ_ONLY(guard) \
  if ((guard).expectedErrno() == 0) GTEST_SKIP() << "cannot make a directory read-only on this system"

// Member order matters: the file path is built from dir, so dir must come first. The log capture
// exists before a test body opens its store, so messages logged while loading are caught too.
class PrefStoreTest : public testing::Test {
 protected:
  TempDir dir;
  fs::path file = dir.path / "prefs.json";
  LogCapture log;
};

TEST_F(PrefStoreTest, MissingFileIsAnEmptyStoreAndIsNotCreatedUntilAWrite) {
  PrefStore store(file);
  EXPECT_EQ(store.path(), file);
  EXPECT_FALSE(store.hasKey("colorL"));
  EXPECT_EQ(store.getInt("colorL", 3), 3);
  // With no write attempted yet, the last write counts as good.
  EXPECT_TRUE(store.lastWriteOk());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(fs::exists(file));

  store.deleteKey("colorL");  // nothing to delete: still no file
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrefStoreTest, ValuesSurviveReopen) {
  {
    PrefStore store(file);
    store.setInt("timeSet2", 450);
    store.setInt("colorL", 2);
    store.setInt("min", INT_MIN);
    store.setInt("max", INT_MAX);
    // This key is stored and then deleted before the store closes, so its absence after reopening
    // shows that the deletion reached the disk.
    store.setInt("gone", 1);
    store.setInt("colorL", 5);
    store.deleteKey("gone");
    EXPECT_TRUE(store.lastWriteOk());
  }
  PrefStore reopened(file);
  EXPECT_EQ(reopened.getInt("timeSet2", 0), 450);
  EXPECT_EQ(reopened.getInt("colorL", 0), 5);
  EXPECT_EQ(reopened.getInt("min", 0), INT_MIN);
  EXPECT_EQ(reopened.getInt("max", 0), INT_MAX);
  EXPECT_FALSE(reopened.hasKey("gone"));
  EXPECT_TRUE(log.at(Level::Warning).empty());
}

TEST_F(PrefStoreTest, EverySetIsOnDiskAtOnceAsSortedReadableJson) {
  PrefStore store(file);
  store.setInt("timeSet2", 450);
  store.setInt("colorL", 2);
  // No save() and the store is still open: the file already holds both values, as after a kill.
  const std::string text = readFile(file).value_or("");
  // Parsed values compare equal whatever their order or spacing, so order and line breaks are
  // checked on the raw text below. colorL was set second but must come first.
  EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json({{"colorL", 2}, {"timeSet2", 450}}));
  EXPECT_LT(text.find("colorL"), text.find("timeSet2"));
  EXPECT_NE(text.find('\n'), std::string::npos);  // one member a line, not one long line
  // No temporary left behind; the lock file that writers share stays.
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{".prefs.json.lock", "prefs.json"}));
}

TEST_F(PrefStoreTest, UnchangedWritesLeaveTheFileAloneAndWritesKeepWhatOthersWrote) {
  PrefStore store(file);
  store.setInt("colorL", 2);
  // Another writer changes the file behind the store's back.
  const std::string marker = "{\"colorL\": 2, \"marker\": 1}";
  writeFile(file, marker);

  // The value is already 2, so nothing may be written. The comparison below is on exact bytes: a
  // rewrite in the store's one-member-a-line layout would differ from this single-line marker.
  store.setInt("colorL", 2);
  store.deleteKey("notThere");
  EXPECT_EQ(readFile(file), marker);

  store.save();  // writes, and keeps the other writer's key
  EXPECT_EQ(nlohmann::json::parse(readFile(file).value_or("")), nlohmann::json({{"colorL", 2}, {"marker", 1}}));
  EXPECT_EQ(store.getInt("marker", 0), 1);

  // The store last saw marker as 1. Saving its whole memory would put 1 back; only colorL may
  // change, so the file must end with marker 5.
  writeFile(file, "{\"colorL\": 2, \"marker\": 5}");
  store.setInt("colorL", 3);
  EXPECT_EQ(nlohmann::json::parse(readFile(file).value_or("")), nlohmann::json({{"colorL", 3}, {"marker", 5}}));
}

TEST_F(PrefStoreTest, BadFilesAreMovedAsideAndDefaultsApply) {
  // The bytes come from a fixed seed, so each run sees the same ones. Unsigned arithmetic wraps
  // without error, and the cast keeps bits 16 to 23: the first step gives 1103527590, shifted
  // 16838, stored as byte 0xC6.
  std::string randomBytes(200'000, '\0');
  std::uint32_t seed = 1;
  for (char& c : randomBytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  // This is well-formed JSON with a good integer member and 3 MiB (3 << 20 bytes) of padding, so
  // bad syntax cannot be why it is refused.
  const std::string oversized = "{\"a\": 1, \"pad\": \"" + std::string(3 << 20, 'x') + "\"}";

  const std::pair<const char*, std::string> cases[] = {
      {"corrupt", "{\"colorL\": 2,, }"},
      {"truncated", "{\"colorL\": 2, \"timeSet2\": 4"},
      {"empty", ""},
      {"only whitespace", " \n\t\n"},
      {"top level is an array", "[1, 2, 3]"},
      {"top level is a number", "42"},
      {"top level is a string", "\"colorL\""},
      {"top level is null", "null"},
      {"two objects", "{\"a\": 1}{\"b\": 2}"},
      {"invalid UTF-8 in a key", "{\"a\xff\": 1}"},
      {"random bytes", randomBytes},
      {"deeply nested arrays", std::string(500'000, '[')},
      // Valid JSON, well under the size cap, but far deeper than any preference file.
      {"a member nested 100 000 levels deep",
       "{\"colorL\": 2, \"deep\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}"},
      {"objects nested 60 000 levels deep", [] {
         // Builds nested objects from the outside in: 60 000 openings, the value 1, then as many
         // closing braces. Such depth would exhaust the stack of a reader that recurses without a
         // limit.
         std::string s;
         for (int i = 0; i < 60'000; ++i) s += "{\"a\":";
         return s + "1" + std::string(60'000, '}');
       }()},
      {"larger than any preference file", oversized},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    // Each case has its own directory, so the moved file is named corrupt-1 every time.
    TempDir caseDir;
    const fs::path path = caseDir.path / "prefs.json";
    const fs::path aside = caseDir.path / "prefs.json.corrupt-1";
    writeFile(path, content);
    LogCapture caseLog;

    PrefStore store(path);
    EXPECT_FALSE(store.hasKey("colorL"));
    EXPECT_EQ(store.getInt("colorL", 7), 7);
    EXPECT_FALSE(fs::exists(path));
    // Compared through EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and some
    // of them run to megabytes.
    EXPECT_TRUE(readFile(aside) == content) << "the bad file was not kept byte for byte";
    const auto warnings = caseLog.at(Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(contains(warnings[0], path.string()) && contains(warnings[0], aside.string())) << warnings[0];

    store.setInt("colorL", 1);  // the store works normally afterwards
    EXPECT_TRUE(store.lastWriteOk());
    EXPECT_EQ(PrefStore(path).getInt("colorL", 0), 1);
    EXPECT_TRUE(readFile(aside) == content);
  }
}

TEST_F(PrefStoreTest, UnreadablePathIsMovedAside) {
  fs::create_directory(file);  // a directory where the file should be
  writeFile(file / "inside", "kept");
  PrefStore store(file);
  EXPECT_EQ(store.getInt("colorL", 4), 4);
  // The directory is moved as a whole, with its contents still readable under the new name.
  EXPECT_EQ(readFile(dir.path / "prefs.json.corrupt-1" / "inside"), "kept");
  EXPECT_EQ(log.at(Level::Warning).size(), 1u);
  store.setInt("colorL", 1);
  EXPECT_TRUE(store.lastWriteOk());
  EXPECT_EQ(PrefStore(file).getInt("colorL", 0), 1);
}

TEST_F(PrefStoreTest, MovingAsideNeverOverwritesAnEarlierBadFile) {
  writeFile(dir.path / "prefs.json.corrupt-1", "first");
  writeFile(dir.path / "prefs.json.corrupt-2", "second");
  writeFile(file, "third");
  // Opening the store is what moves the file; the object is not used otherwise. That frees the
  // path for the next bad file. With 1 and 2 taken, the two moves must land on 3 and 4.
  PrefStore first(file);
  writeFile(file, "fourth");
  PrefStore second(file);

  EXPECT_EQ(readFile(dir.path / "prefs.json.corrupt-1"), "first");
  EXPECT_EQ(readFile(dir.path / "prefs.json.corrupt-2"), "second");
  EXPECT_EQ(readFile(dir.path / "prefs.json.corrupt-3"), "third");
  EXPECT_EQ(readFile(dir.path / "prefs.json.corrupt-4"), "fourth");
}

TEST_F(PrefStoreTest, MembersThatAreNotIntegersAreDroppedOneWarningEach) {
  // The kept values include both ends of the int range; the dropped ones include their neighbours
  // one step outside. Nothing is converted: the text "5" and the float 2.0 are dropped too. 1e400
  // and the 401-digit integer exceed even a double, and must not stop the members after them from
  // loading.
  writeFile(file, R"({
    "colorL": 2, "max": 2147483647, "min": -2147483648, "zero": 0,
    "text": "5", "fraction": 1.5, "wholeFloat": 2.0, "flag": true, "nothing": null,
    "tooBig": 2147483648, "tooSmall": -2147483649, "huge": 18446744073709551615,
    "list": [1], "object": {"x": 1},
    "beyond": 1e400, "beyondNegative": -1.5E+400, "listBeyond": [1e400], "tiny": 1e-400,
    "digits": 1)" + std::string(400, '0') + R"(, "timeSet2": 450
  })");
  PrefStore store(file);
  EXPECT_EQ(store.getInt("colorL", 0), 2);
  EXPECT_EQ(store.getInt("max", 0), INT_MAX);
  EXPECT_EQ(store.getInt("min", 0), INT_MIN);
  EXPECT_TRUE(store.hasKey("zero"));
  EXPECT_EQ(store.getInt("timeSet2", 0), 450);  // read after the numbers beyond any range
  const char* dropped[] = {"text",   "fraction", "wholeFloat", "flag",           "nothing",    "tooBig", "tooSmall",
                           "huge",   "list",     "object",     "beyond",         "beyondNegative",
                           "listBeyond", "tiny", "digits"};
  for (const char* key : dropped) {
    EXPECT_FALSE(store.hasKey(key)) << key;
    EXPECT_EQ(store.getInt(key, -1), -1) << key;
  }
  const auto warnings = log.at(Level::Warning);
  ASSERT_EQ(warnings.size(), std::size(dropped));
  for (const char* key : dropped) {
    // The quotes are part of the search, so that beyond does not also match the warning for
    // beyondNegative, nor list the one for listBeyond.
    const std::string quotedKey = std::string("\"") + key + "\"";
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return contains(w, quotedKey); }), 1)
        << key;
  }
  // The warning must show the number as written in the file, not a converted value such as
  // infinity.
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return contains(w, "\"beyond\"") && contains(w, "1e400"); }),
            1);
  // A limit of 120 characters beyond the path's length means the 401-digit number cannot be quoted
  // whole.
  for (const auto& w : warnings) EXPECT_LT(w.size(), file.string().size() + 120) << "a warning quotes too much: " << w;
  EXPECT_TRUE(fs::exists(file));  // a file with some good members is not moved aside
  EXPECT_FALSE(fs::exists(dir.path / "prefs.json.corrupt-1"));
}

TEST_F(PrefStoreTest, FailedWritesKeepValuesInMemoryAndLogOncePerStreak) {
  PrefStore store(file);
  store.setInt("colorL", 1);
  const auto before = readFile(file);
  {
    ReadOnlyDir readOnly(dir.path);
    REQUIRE_READ_ONLY(readOnly);
    // Two writes fail in a row here, yet one error is expected below: the first failure opens the
    // streak and the second stays silent.
    store.setInt("colorL", 2);
    store.setInt("timeSet2", 450);
    EXPECT_FALSE(store.lastWriteOk());
    EXPECT_EQ(store.getInt("colorL", 0), 2);
    EXPECT_EQ(store.getInt("timeSet2", 0), 450);
    EXPECT_EQ(readFile(file), before);
    const auto errors = log.at(Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(contains(errors[0], file.string())) << errors[0];
  }
  // Neither failed write may leave a temporary file. The lock file comes from the successful write
  // before the directory was closed.
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{".prefs.json.lock", "prefs.json"}));

  store.setInt("colorR", 3);  // the directory is writable again: everything kept in memory is saved
  EXPECT_TRUE(store.lastWriteOk());
  PrefStore reopened(file);
  EXPECT_EQ(reopened.getInt("colorL", 0), 2);
  EXPECT_EQ(reopened.getInt("timeSet2", 0), 450);
  EXPECT_EQ(reopened.getInt("colorR", 0), 3);

  // The successful write above ended the first streak, so this failure must be logged. No skip
  // check is needed, as the first guard already showed that the directory can be made read-only.
  ReadOnlyDir again(dir.path);
  store.setInt("colorR", 4);
  EXPECT_FALSE(store.lastWriteOk());
  EXPECT_EQ(log.at(Level::Error).size(), 2u);  // a new streak logs again
}

TEST_F(PrefStoreTest, BadFileThatCannotBeMovedAsideIsNeverOverwritten) {
  writeFile(file, "{not json");
  {
    ReadOnlyDir readOnly(dir.path);
    REQUIRE_READ_ONLY(readOnly);
    PrefStore store(file);
    EXPECT_EQ(store.getInt("colorL", 6), 6);
    EXPECT_EQ(log.at(Level::Error).size(), 1u);
    // Released early, while the store that failed to move the file is still open, to see what that
    // same store does on its next write.
    readOnly.release();

    // Even with the directory writable the bad file is moved aside, not replaced, before saving.
    store.setInt("colorL", 1);
    EXPECT_TRUE(store.lastWriteOk());
  }
  EXPECT_EQ(readFile(dir.path / "prefs.json.corrupt-1"), "{not json");
  EXPECT_EQ(PrefStore(file).getInt("colorL", 0), 1);
}

// Two instances on one data directory: each write re-reads the file and applies only its own
// changes, so neither undoes the other's, deletions included.
TEST_F(PrefStoreTest, TwoStoresOnOneFileKeepEachOthersChanges) {
  // Both stores open before the file exists, so neither can have loaded the other's keys at the
  // start; it has to pick them up later.
  PrefStore a(file);
  PrefStore b(file);
  a.setInt("colorL", 2);
  b.setInt("timeSet2", 450);
  a.setInt("colorR", 3);
  EXPECT_EQ(PrefStore(file).getInt("colorL", 0), 2);
  EXPECT_EQ(PrefStore(file).getInt("timeSet2", 0), 450);
  EXPECT_EQ(a.getInt("timeSet2", 0), 450);  // a write reads the other instance's keys in

  b.deleteKey("colorL");  // b has seen a's key by now and removes it
  // Store a set colorL itself earlier. That change was already written, so it must not be applied
  // again on top of b's deletion.
  a.setInt("colorR", 4);  // a's next write does not bring it back
  PrefStore reopened(file);
  EXPECT_FALSE(reopened.hasKey("colorL"));
  EXPECT_EQ(reopened.getInt("colorR", 0), 4);
  EXPECT_EQ(reopened.getInt("timeSet2", 0), 450);
  EXPECT_TRUE(log.at(Level::Warning).empty());
}

// Two processes writing at the same time: without the lock, a write that read the file just before
// the other's rename loses that one's key.
TEST_F(PrefStoreTest, ConcurrentWritersInTwoProcessesLoseNoKey) {
  // Each child writes its own keys, p0-0 to p0-59 and p1-0 to p1-59, with the index as value. The
  // names never clash, so all 120 must be there at the end.
  constexpr int kKeys = 60;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      platform::log::setQuiet(true);
      PrefStore store(file);
      for (int i = 0; i < kKeys; ++i) store.setInt("p" + std::to_string(c) + "-" + std::to_string(i), i);
      // _exit skips destructors and exit handlers. A normal return would let the child delete the
      // temporary directory it shares with its sibling and the parent, and go on running tests as
      // a second copy.
      _exit(store.lastWriteOk() ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so WIFEXITED is checked first. The child's code
    // covers its last write only; keys lost earlier are found by the count below.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  PrefStore merged(file);
  // The default of -1 matches no index from 0 to 59, so an absent key counts as missing just as a
  // wrong value does.
  int missing = 0;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kKeys; ++i) missing += merged.getInt("p" + std::to_string(c) + "-" + std::to_string(i), -1) != i;
  EXPECT_EQ(missing, 0);
}

TEST_F(PrefStoreTest, SymlinkedFileStaysALinkAndItsTargetIsUpdated) {
  fs::create_directory(dir.path / "real");
  const fs::path target = dir.path / "real" / "prefs.json";
  writeFile(target, "{\"colorL\": 1}");
  // A relative link target is resolved from the link's own directory, not from the working
  // directory. Renaming a new file over the link itself would replace it with a plain file, so the
  // store has to work on the target's path.
  fs::create_symlink("real/prefs.json", file);
  {
    PrefStore store(file);
    EXPECT_EQ(store.getInt("colorL", 0), 1);
    store.setInt("colorL", 5);
    EXPECT_TRUE(store.lastWriteOk());
  }
  // symlink_status looks at the link itself; status would follow it and report a regular file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_EQ(nlohmann::json::parse(readFile(target).value_or("")), nlohmann::json({{"colorL", 5}}));
  // The lock file belongs beside the real file, not beside the link, so that writers coming by
  // either path share one lock.
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"prefs.json", "real"}));
  EXPECT_EQ(entries(dir.path / "real"), (std::vector<std::string>{".prefs.json.lock", "prefs.json"}));
}

// A lock that cannot be had never costs a write: one warning, and the value is saved.
TEST_F(PrefStoreTest, WithoutALockTheWriteStillHappensWithOneWarning) {
  fs::create_directory(dir.path / ".prefs.json.lock");  // nothing can be locked there
  PrefStore store(file);
  store.setInt("colorL", 2);
  store.setInt("colorL", 3);
  EXPECT_TRUE(store.lastWriteOk());
  EXPECT_EQ(PrefStore(file).getInt("colorL", 0), 3);
  // Taken after two writes and one more store opened for reading. The single warning thus shows
  // that neither the second write nor the load adds another.
  const auto warnings = log.at(Level::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(contains(warnings[0], "without the lock")) << warnings[0];
}

class WriteFileAtomicTest : public testing::Test {
 protected:
  TempDir dir;
  fs::path file = dir.path / "out.bin";
};

TEST_F(WriteFileAtomicTest, CreatesAndReplacesWithExactBytesKeepingPermissions) {
  // The length is given because the text holds a zero byte: 5 characters, the zero and 6 more make
  // 12. Without it the string would end after "first".
  const std::string first("first\0binary", 12);
  std::string error;
  ASSERT_TRUE(platform::writeFileAtomic(file, first.data(), first.size(), &error)) << error;
  EXPECT_EQ(readFile(file), first);

  ::chmod(file.c_str(), 0600);
  // The mode was narrowed to 0600 just before. A replacement file gets its own mode when created,
  // so the old one has to be carried over to it.
  const std::string second = "second, longer than the first";
  ASSERT_TRUE(platform::writeFileAtomic(file, second.data(), second.size(), &error)) << error;
  EXPECT_EQ(readFile(file), second);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A null pointer is accepted with size 0 and gives an empty file, not an error.
  ASSERT_TRUE(platform::writeFileAtomic(file, nullptr, 0, &error)) << error;
  EXPECT_EQ(readFile(file), "");
  // Unlike the store, writeFileAtomic by itself leaves no lock file behind.
  EXPECT_EQ(entries(dir.path), std::vector<std::string>{"out.bin"});
}

TEST_F(WriteFileAtomicTest, ReadOnlyDirectoryFailsAndKeepsTheOldFile) {
  writeFile(file, "old");
  ReadOnlyDir readOnly(dir.path);
  REQUIRE_READ_ONLY(readOnly);
  std::string error;
  EXPECT_FALSE(platform::writeFileAtomic(file, "new", 3, &error));
  EXPECT_TRUE(contains(error, file.string())) << error;
  // The message must carry the system's own reason, EACCES or EPERM according to how the guard
  // closed the directory. It is read before release() resets the code.
  EXPECT_TRUE(contains(error, std::strerror(readOnly.expectedErrno()))) << error;
  readOnly.release();
  EXPECT_EQ(readFile(file), "old");
  EXPECT_EQ(entries(dir.path), std::vector<std::string>{"out.bin"});
}

TEST_F(WriteFileAtomicTest, FailureAfterTheTemporaryIsWrittenRemovesIt) {
  // A file-size limit makes the write into the temporary fail half-way.
  writeFile(file, "old");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
  // ignored, the write fails with an error that the code can report.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the soft
  // one again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(5000, 'x');
  std::string error;
  // The result is kept and checked later, so that the limit and the signal handler are restored
  // first. The limit covers the whole process and would also hit test output redirected to a file.
  const bool ok = platform::writeFileAtomic(file, big.data(), big.size(), &error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(contains(error, file.string()) && contains(error, "write failed")) << error;
  EXPECT_EQ(readFile(file), "old");
  EXPECT_EQ(entries(dir.path), std::vector<std::string>{"out.bin"});
}

TEST_F(WriteFileAtomicTest, MissingDirectoryFailsWithAMessage) {
  // The parent directory does not exist, and writeFileAtomic is expected to fail with ENOENT, not
  // to create it.
  const fs::path nowhere = dir.path / "missing" / "out.bin";
  std::string error;
  EXPECT_FALSE(platform::writeFileAtomic(nowhere, "x", 1, &error));
  EXPECT_TRUE(contains(error, nowhere.string())) << error;
  EXPECT_TRUE(contains(error, std::strerror(ENOENT))) << error;
  EXPECT_FALSE(platform::writeFileAtomic(nowhere, "x", 1, nullptr));  // no error string wanted
}

}  // namespace

// Text keys: texts under them are kept beside the integers, a bad member of either kind is dropped
// alone with a warning, a file without them still loads, and two stores on one file keep each
// other's texts.
TEST_F(PrefStoreTest, TextKeysHoldTextsAndABadOneIsDroppedAlone) {
  writeFile(file, "{\"colorL\": 2, \"nameL\": \"Hawks \xE2\x9C\x93\", \"nameR\": 7, \"nameX\": \"ignored\","
                  " \"bad\": \"x\", \"timeSet1\": 600}");
  // This set decides the kind of each member: names in it must hold texts, all others integers.
  // nameX is left out on purpose although the file gives it a text, and long is a text key the
  // file does not have.
  const std::set<std::string> keys{"nameL", "nameR", "bad", "long"};
  {
    PrefStore store(file, keys);
    EXPECT_EQ(store.getText("nameL", ""), "Hawks \xE2\x9C\x93");
    EXPECT_EQ(store.getText("nameR", "BLUE"), "BLUE") << "a number under a text key is dropped";
    EXPECT_EQ(store.getInt("nameX", -1), -1) << "a text under an integer key is dropped";
    EXPECT_EQ(store.getText("nameX", "none"), "none");
    EXPECT_EQ(store.getInt("colorL", 0), 2);
    EXPECT_EQ(store.getInt("timeSet1", 0), 600);
    // One warning is for nameR, a number under a text key, and one for nameX, a text under an
    // integer key.
    const auto warnings = log.at(Level::Warning);
    EXPECT_EQ(warnings.size(), 2u);
    // Refused texts change nothing and write nothing.
    const auto before = readFile(file);
    // Three reasons to refuse: colorL is not among the text keys, a lone 0xC3 byte starts a UTF-8
    // sequence that never finishes, and the last text is one byte over the limit.
    EXPECT_FALSE(store.setText("colorL", "x"));
    EXPECT_FALSE(store.setText("bad", "broken\xC3"));
    EXPECT_FALSE(store.setText("long", std::string(platform::kMaxPrefText + 1, 'a')));
    EXPECT_EQ(readFile(file), before);
    // Quotes and a newline have to be escaped in JSON, so parsing the file below must give back
    // exactly this text. The key dropped at load is usable again.
    EXPECT_TRUE(store.setText("nameR", "\"Owls\"\n"));
  }
  const auto doc = nlohmann::json::parse(*readFile(file));
  EXPECT_EQ(doc["nameR"], "\"Owls\"\n");
  EXPECT_EQ(doc["nameL"], "Hawks \xE2\x9C\x93");
  EXPECT_EQ(doc["colorL"], 2);

  // Two instances: each keeps the other's change.
  PrefStore a(file, keys), b(file, keys);
  a.setText("nameL", "Alpha");
  b.setInt("colorR", 3);
  b.setText("bad", "Beta");
  PrefStore c(file, keys);
  EXPECT_EQ(c.getText("nameL", ""), "Alpha");
  EXPECT_EQ(c.getText("bad", ""), "Beta");
  EXPECT_EQ(c.getInt("colorR", 0), 3);
  a.deleteKey("nameL");
  // A new store is opened for each check, so the answers come from the file and not from what a or
  // b hold in memory.
  EXPECT_FALSE(PrefStore(file, keys).hasKey("nameL"));
  EXPECT_EQ(PrefStore(file, keys).getText("bad", ""), "Beta");

  // An older file, integers only, reads as before.
  writeFile(file, "{\"colorL\": 1}");
  PrefStore old(file, keys);
  EXPECT_EQ(old.getInt("colorL", 0), 1);
  EXPECT_EQ(old.getText("nameL", "RED"), "RED");
}
