// The real binary in a real X window (Xvfb), driven by xdotool through scripts/window-e2e. The
// script skips (status 77) where Xvfb or the X tools are missing; so does this test.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(WindowE2E, RealWindowSessionThroughEveryScreen) {
  const fs::path script = fs::path(NETBALL_SOURCE_ASSETS).parent_path() / "scripts" / "window-e2e";
  ASSERT_TRUE(fs::exists(script)) << script;
  std::random_device rd;
  const fs::path out = fs::temp_directory_path() / ("netball-window-e2e-" + std::to_string(rd()));
  const std::string cmd = "'" + script.string() + "' '" + NETBALL_BINARY + "' '" + out.string() + "' 2>&1";
  std::string output;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_EQ(output.find("FAIL:"), std::string::npos) << output;
  if (!HasFailure()) {
    std::error_code ec;
    fs::remove_all(out, ec);
  } else {
    std::printf("screenshots kept in %s\n", out.string().c_str());
  }
}

}  // namespace
