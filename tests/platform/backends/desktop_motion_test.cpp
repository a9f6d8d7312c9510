// The desktop's animation setting behind "follow the system": GNOME's gsettings key and GTK's
// settings.ini, read off the frame loop, with fake sources and fake programs.
#include "platform/backends/sdl/desktop_motion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DesktopMotionSources;

// A folder for one test, deleted with everything in it when the object goes out of scope. Paths
// handed out by write and program are valid only as long as the object lives.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // Two random numbers in the name keep test runs at the same time out of each other's folders.
    path = fs::temp_directory_path() / ("netball-motion-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // process from inside a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    const fs::path p = path / name;
    // Lets a name contain folders, such as "user/gtk-3.0/settings.ini".
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(p) << text;
    return p;
  }
  fs::path program(const std::string& name, const std::string& body) const {
    const fs::path p = write(name, "#!/bin/sh\n" + body + "\n");
    // Adds the execute permission, without which the script could not be started.
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  fs::path path;
};

TEST(DesktopMotion, GsettingsAnswersAreReadWhole) {
  // Surrounding white space is dropped, then the whole answer must be exactly true or false.
  // "falsey", "true false" and the quoted form contain a valid word but still count as no answer.
  const std::pair<std::string, std::optional<bool>> cases[] = {
      {"true\n", true},   {"false\n", false}, {"  false  \r\n", false}, {"'false'\n", std::nullopt},
      {"", std::nullopt}, {"falsey", std::nullopt}, {"No such schema", std::nullopt}, {"true false", std::nullopt},
  };
  for (const auto& [output, want] : cases) EXPECT_EQ(platform::parseGsettingsBool(output), want) << output;
}

TEST(DesktopMotion, GtkSettingsFilesAreReadAsGlibKeyFiles) {
  struct Case {
    const char* name;
    std::string ini;
    std::optional<bool> want;
  };
  // The key counts only under [Settings] and only under its full name. When it is repeated the
  // later value wins, so 0 followed by 1 gives true. No usable value gives nullopt, which is
  // different from false: the search can then go on to the next file.
  const Case cases[] = {
      {"off", "[Settings]\ngtk-enable-animations=0\n", false},
      {"on", "[Settings]\ngtk-enable-animations=1\n", true},
      {"words and spaces", "[Settings]\n  gtk-enable-animations = false  \r\n", false},
      {"true", "[Settings]\ngtk-enable-animations=true", true},
      {"among other keys", "[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations=0\ngtk-font-name=Sans 10\n", false},
      {"the last one counts", "[Settings]\ngtk-enable-animations=0\ngtk-enable-animations=1\n", true},
      {"not set", "[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
      {"in another group", "[Other]\ngtk-enable-animations=0\n", std::nullopt},
      {"before any group", "gtk-enable-animations=0\n[Settings]\n", std::nullopt},
      {"a comment", "[Settings]\n# gtk-enable-animations=0\n", std::nullopt},
      {"not a boolean", "[Settings]\ngtk-enable-animations=maybe\n", std::nullopt},
      {"a longer key", "[Settings]\ngtk-enable-animations-x=0\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::parseGtkAnimations(c.ini), c.want) << c.name;
}

// Either source saying "no animations" asks for reduced motion; nothing said is full motion.
TEST(DesktopMotion, EitherSourceTurningAnimationsOffMeansReducedMotion) {
  TempDir dir;
  const fs::path off = dir.write("user/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=0\n");
  const fs::path on = dir.write("system/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=1\n");
  const fs::path silent = dir.write("other/gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\n");
  // The padding is a comment, so apart from its size this file would validly turn animations off.
  // Paired with the "on" file it must give full motion; reduced motion would mean it had been
  // read.
  const fs::path huge = dir.write("huge/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=0\n" + std::string(70000, '#'));
  const fs::path missing = dir.path / "none/gtk-3.0/settings.ini";
  // Wraps a fixed answer as a source; nullopt stands for a gsettings call that failed.
  auto says = [](std::optional<std::string> out) { return [out] { return out; }; };
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> gsettings;
    std::vector<fs::path> files;
    bool reduced;
  };
  // Among the files, the first that has a value decides, so {on, off} gives full motion. Between
  // gsettings and the files no such order holds: an "off" from either one is enough, even when the
  // other says "on".
  const Case cases[] = {
      {"nothing known", nullptr, {}, false},
      {"gsettings off", says("false\n"), {}, true},
      {"gsettings on", says("true\n"), {}, false},
      {"gsettings fails, file off", says(std::nullopt), {off}, true},
      {"gsettings on, file off", says("true\n"), {off}, true},
      {"file on", nullptr, {on}, false},
      {"the user's file before the system's", nullptr, {on, off}, false},
      {"a file that says nothing is passed over", nullptr, {missing, silent, off}, true},
      {"a file too large is passed over", nullptr, {huge, on}, false},
      {"a folder where a file should be", nullptr, {dir.path, off}, true},
  };
  for (const Case& c : cases) {
    // A case with nullptr makes an empty function here, which has to be treated as a source that
    // says nothing.
    DesktopMotionSources sources{c.gsettings, c.files};
    EXPECT_EQ(platform::desktopWantsReducedMotion(sources), c.reduced) << c.name;
  }
}

TEST(DesktopMotion, ProgramsRunWithoutAShellAndAHungOneIsKilled) {
  TempDir dir;
  // The second echo goes to the error stream; the expected "false\n" shows that only standard
  // output is collected.
  const fs::path says = dir.program("says", "echo false; echo \"$1\" >&2");
  // Prints a valid answer but exits with 1, so the output must be thrown away.
  const fs::path fails = dir.program("fails", "echo false; exit 1");
  // With exec the sleep replaces the shell, so killing the started process ends the sleep itself
  // and leaves no child behind.
  const fs::path hangs = dir.program("hangs", "exec sleep 30");
  // printf repeats its format for each argument, so the bars mark where one ends. "a b" arriving
  // as one piece and "$(id)" arriving unexpanded show that no shell has handled the arguments.
  const fs::path args = dir.program("args", "printf '%s|' \"$@\"");
  EXPECT_EQ(platform::runForOutput({says.string()}, 2s), std::optional<std::string>("false\n"));
  EXPECT_EQ(platform::runForOutput({fails.string()}, 2s), std::nullopt);
  EXPECT_EQ(platform::runForOutput({(dir.path / "absent").string()}, 2s), std::nullopt);
  EXPECT_EQ(platform::runForOutput({args.string(), "a b", "$(id)", ";"}, 2s), std::optional<std::string>("a b|$(id)|;|"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::runForOutput({hangs.string()}, 200ms), std::nullopt);
  // The limit is 200 ms and the program would sleep for 30 s; 5 s leaves room for a slow machine
  // and still tells the two apart.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a hung program holds the reader";
}

// The machine's sources: gsettings from the PATH and settings.ini under XDG_CONFIG_HOME, first.
TEST(DesktopMotion, TheSystemSourcesFindGsettingsOnThePathAndTheUsersSettingsFile) {
  TempDir dir;
  // Answers only when the arguments, joined by spaces, are exactly this query; otherwise it prints
  // nothing and exits with a failure.
  dir.program("bin/gsettings", "[ \"$*\" = 'get org.gnome.desktop.interface enable-animations' ] && echo true");
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* oldHome = std::getenv("XDG_CONFIG_HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  // The test's folder goes first, so its gsettings is found before one installed on the machine.
  setenv("PATH", ((dir.path / "bin").string() + ":" + oldPath).c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path / "config").string().c_str(), 1);
  const DesktopMotionSources sources = platform::systemDesktopMotionSources();
  const std::optional<std::string> asked = sources.gsettings();
  const bool before = platform::desktopWantsReducedMotion(sources);
  // Written after the sources were built: they hold paths, and the files are read again at each
  // question, so the new setting must be noticed.
  dir.write("config/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n");
  const bool after = platform::desktopWantsReducedMotion(sources);
  // The environment is restored before the checks, since a failed ASSERT returns at once and would
  // leave it changed for later tests.
  setenv("PATH", oldPath.c_str(), 1);
  // A variable that was not set before is removed again, as an empty value is not the same as
  // none.
  if (oldHome) setenv("XDG_CONFIG_HOME", keptHome.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(asked, std::optional<std::string>("true\n"));
  ASSERT_FALSE(sources.settingsFiles.empty());
  EXPECT_EQ(sources.settingsFiles.front(), dir.path / "config/gtk-3.0/settings.ini");
  EXPECT_EQ(sources.settingsFiles.back(), fs::path("/etc/gtk-4.0/settings.ini"));
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

// The reader answers full motion until it knows, then follows the setting as it changes, and its
// owner never waits for a program.
TEST(DesktopMotion, TheReaderFollowsAChangeWithoutHoldingItsCaller) {
  // Atomic because the reader's thread runs the source while the test changes and reads these
  // values. They are declared before the reader, so they outlive it.
  std::atomic<bool> off{false};
  std::atomic<int> asked{0};
  DesktopMotionSources sources;
  sources.gsettings = [&]() -> std::optional<std::string> {
    ++asked;
    // Longer than the 250 ms allowed for construction, so a constructor that waited for the first
    // answer would fail the check.
    std::this_thread::sleep_for(300ms);  // a program that takes its time
    return off ? "false\n" : "true\n";
  };
  const auto start = std::chrono::steady_clock::now();
  platform::DesktopMotion motion(sources, 10ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms) << "starting waited for the first reading";
  auto waitFor = [&](bool reduced) {
    // Polls for up to 1000 times 5 ms, about 5 s plus overhead, and stops as soon as the answer
    // matches.
    for (int i = 0; i < 1000 && motion.reducedMotion() != reduced; ++i) std::this_thread::sleep_for(5ms);
    return motion.reducedMotion() == reduced;
  };
  EXPECT_FALSE(motion.reducedMotion());
  off = true;
  EXPECT_TRUE(waitFor(true)) << "the change to no animations was not seen";
  off = false;
  EXPECT_TRUE(waitFor(false)) << "the change back was not seen";
  // Seeing both changes takes at least two finished readings, one with animations off and a later
  // one with them on.
  EXPECT_GE(motion.reads(), 2);
  EXPECT_GE(asked.load(), 2);
}

}  // namespace
