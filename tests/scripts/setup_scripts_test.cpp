// The repository's setup scripts: what a fresh machine runs before anything else works.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kScripts = fs::path(NETBALL_SOURCE_ASSETS).parent_path() / "scripts";

struct Shell {
  int status = -1;
  std::string output;
};

Shell shell(const std::string& cmd) {
  Shell r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool haveNode() { return shell("command -v node").status == 0; }

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("netball-scripts-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A lock file whose one package asks for `range`.
fs::path lockWith(const TempDir& dir, const std::string& range) {
  const fs::path p = dir.path() / "package-lock.json";
  std::ofstream(p) << R"({"lockfileVersion": 3, "packages": {"": {"name": "t"},)"
                   << R"("node_modules/driver": {"version": "9.9.9", "engines": {"node": ")" << range << R"("}}}})";
  return p;
}

Shell checkNode(const fs::path& lock, const std::string& nodeVersion) {
  return shell("CHECK_NODE_VERSION=" + nodeVersion + " '" + (kScripts / "check-node").string() + "' '" +
               lock.string() + "'");
}

// The browser tests' driver must install and run on the node that a fresh Debian 12 brings
// (18.x); a lock that needs a newer one only passed on machines that carry an extra node.
TEST(SetupScripts, TheBrowserTestsLockAdmitsDebianTwelvesNode) {
  if (!haveNode()) GTEST_SKIP() << "no node on this machine";
  const fs::path lock = kScripts.parent_path() / "tests" / "web" / "package-lock.json";
  ASSERT_TRUE(fs::exists(lock));
  for (const char* debian : {"18.19.0", "18.20.4"}) {
    const Shell r = checkNode(lock, debian);
    EXPECT_EQ(r.status, 0) << "node " << debian << ": " << r.output;
  }
}

// The check reads the ranges npm packages write and names the package and the node it found.
TEST(SetupScripts, NodeCheckFollowsTheLocksEnginesAndSaysWhatIsWrong) {
  if (!haveNode()) GTEST_SKIP() << "no node on this machine";
  struct Case {
    const char* range;
    const char* node;
    bool admitted;
  };
  const Case cases[] = {
      {">=18", "18.19.0", true},      {">=20", "18.20.4", false},     {">=20", "20.0.0", true},
      {">18.20.4", "18.20.4", false}, {"^18.17.0", "18.20.4", true},  {"^18.17.0", "20.1.0", false},
      {"^0.3.1", "0.4.0", false},     {"~18.19", "18.20.4", false},   {"~18.20", "18.20.9", true},
      {"16 || >=20", "18.0.0", false}, {"16 || >=18", "18.0.0", true}, {">=14 <19", "18.20.4", true},
      {">=14 <19", "19.0.0", false},  {">18", "18.20.4", false},     {">18", "19.0.0", true},  {"16 - 18", "18.99.0", true},   {"16 - 18", "19.0.0", false},
      {"18.x", "18.5.1", true},       {"18.x", "19.0.0", false},      {"*", "12.0.0", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Shell r = checkNode(lockWith(dir, c.range), c.node);
    EXPECT_EQ(r.status == 0, c.admitted) << c.range << " with node " << c.node << ": " << r.output;
    if (!c.admitted) {
      EXPECT_NE(r.output.find("driver@9.9.9 needs node " + std::string(c.range)), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("v" + std::string(c.node)), std::string::npos) << r.output;
    }
  }
}

TEST(SetupScripts, NodeCheckRefusesWhatItCannotRead) {
  if (!haveNode()) GTEST_SKIP() << "no node on this machine";
  TempDir dir;
  EXPECT_EQ(checkNode(lockWith(dir, "next-big-thing"), "18.20.4").status, 1);
  const fs::path broken = dir.path() / "broken.json";
  std::ofstream(broken) << "{ not json";
  const Shell r = checkNode(broken, "18.20.4");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;
}


// Stand-ins for the wasm tool chain and apt, so that the cache logic of scripts/web-deps runs
// whole in a few seconds: every build step takes a moment, so a second run starts while the
// first is still building.
void writeTool(const fs::path& bin, const std::string& name, const std::string& body) {
  const fs::path p = bin / name;
  std::ofstream(p) << "#!/usr/bin/env bash\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

void writeFakeToolchain(const fs::path& bin) {
  fs::create_directories(bin);
  writeTool(bin, "emcc", R"SH(echo "emcc (fake) 3.1.6")SH");
  writeTool(bin, "apt-cache", R"SH([ "$1" = showsrc ] && echo "Version: 1.0-1")SH");
  // apt-get source --download-only -qq P=V: the .dsc lands in the current folder.
  writeTool(bin, "apt-get", R"SH(for a; do case "$a" in *=*) p="${a%%=*}"; v="${a#*=}";; esac; done
sleep 0.1; : > "${p}_${v}.dsc")SH");
  // dpkg-source --no-check -x DSC DEST: an unpacked tree with what the build edits in place.
  writeTool(bin, "dpkg-source", R"SH(dest="${@: -1}"; mkdir -p "$dest/include/freetype/config"
echo '#define FT_CONFIG_OPTION_USE_ZLIB' > "$dest/include/freetype/config/ftoption.h"
printf '#!/usr/bin/env bash\nfor a; do case "$a" in --prefix=*) mkdir -p "${a#--prefix=}/include";; esac; done\n' > "$dest/configure"
chmod +x "$dest/configure")SH");
  writeTool(bin, "emconfigure", R"SH(sleep 0.2; "$@")SH");
  writeTool(bin, "emmake", R"SH(sleep 0.2)SH");
  writeTool(bin, "emcmake", R"SH(exec "$@")SH");
  // cmake -S src -B build ...: configure makes the build folder; --build takes a while; --install
  // puts a library and a CMake file that records the prefix (as real packages do) into the prefix
  // given at configure time.
  writeTool(bin, "cmake", R"SH(case "$1" in
  --build) sleep 0.3; [ -d "$2" ] || exit 1;;
  --install) [ -d "$2" ] || exit 1; pre="$(cat "$2/prefix")"; name="$(basename "$(dirname "$2")")"
     mkdir -p "$pre/lib/cmake" && : > "$pre/lib/lib$name.a" && echo "set(PREFIX $pre)" > "$pre/lib/cmake/$name.cmake";;
  *) b=""; pre=""; for a; do case "$a" in -DCMAKE_INSTALL_PREFIX=*) pre="${a#*=}";; esac; done
     while [ $# -gt 0 ]; do [ "$1" = -B ] && b="$2"; shift; done
     mkdir -p "$b" && echo "$pre" > "$b/prefix";;
esac)SH");
}

// scripts/web-deps run with the stand-in tool chain, in a folder of its own with an empty cache.
class WebDeps : public testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v flock").status != 0) GTEST_SKIP() << "no flock on this machine";
    writeFakeToolchain(dir.path() / "bin");
  }
  // The stand-ins first on the PATH and the empty cache, as assignments to put before a command.
  std::string env() const {
    return "PATH='" + (dir.path() / "bin").string() + "':\"$PATH\" XDG_CACHE_HOME='" + cache().string() +
           "' NETBALL_WEB_JOBS=1 ";
  }
  std::string deps() const { return "'" + (kScripts / "web-deps").string() + "'"; }
  std::string command() const { return env() + deps(); }
  fs::path cache() const { return dir.path() / "cache"; }

  TempDir dir;
};

// Two CI jobs, or a test run beside a build, start scripts/web-deps together on an empty cache:
// both must succeed with the same finished prefix (without a lock the second run deleted the
// first's partial build under it).
TEST_F(WebDeps, TwoRunsAtOnceOnAnEmptyCacheBothSucceed) {
  const fs::path out1 = dir.path() / "run1.txt", out2 = dir.path() / "run2.txt";
  const Shell both = shell("cd '" + dir.path().string() + "' && { (" + command() + " > '" + out1.string() +
                         "' 2>&1; echo $? > run1.status) & sleep 0.6; (" + command() + " > '" + out2.string() +
                         "' 2>&1; echo $? > run2.status); wait; }");
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string log1 = read(out1), log2 = read(out2);
  EXPECT_EQ(read(dir.path() / "run1.status"), "0\n") << log1;
  EXPECT_EQ(read(dir.path() / "run2.status"), "0\n") << log2;
  EXPECT_NE(log2.find("waiting for it"), std::string::npos) << log2;
  // Both print the same finished prefix on their last line, and it holds the libraries.
  auto lastLine = [](const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    if (end == std::string::npos) return std::string();
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  };
  const fs::path prefix = lastLine(log1);
  EXPECT_EQ(lastLine(log2), prefix.string());
  EXPECT_TRUE(fs::exists(prefix.parent_path() / "done")) << prefix;
  EXPECT_TRUE(fs::exists(prefix / "lib" / "libmbedtls.a")) << prefix;
  EXPECT_FALSE(fs::exists(prefix.parent_path().string() + ".partial"));
}

// A partial folder left by a run that was killed is cleaned by the next run, which then builds.
TEST_F(WebDeps, CleansADeadRunsPartialBuild) {
  // The first run is killed part-way.
  shell(env() + "timeout -s KILL 1 " + deps());
  const Shell again = shell(command());
  EXPECT_EQ(again.status, 0) << again.output;
  int partials = 0, done = 0;
  for (const auto& e : fs::directory_iterator(cache() / "netball-web")) {
    if (e.path().extension() == ".partial") ++partials;
    if (fs::exists(e.path() / "done")) ++done;
  }
  EXPECT_EQ(partials, 0);
  EXPECT_EQ(done, 1);
}

}  // namespace
