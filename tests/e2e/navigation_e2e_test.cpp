// The real binary from its start scene: the splash reaches the hub, which shows the banner; the
// back key plays the splash again and the next hub asks for a new banner.
#include <gtest/gtest.h>

#include <random>

#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

const char* kScript = R"(# splash, then the hub
expect-active logo01 true
wait 3.5
expect-active ModeNormal true
expect-log "### Banner: Start"
# back to the splash, which leads to the hub again
key back
wait 0.8
expect-active logo02 true
expect-active logo01 true
wait 3.5
expect-active ModeNormal true
quit
)";

std::vector<std::size_t> positions(const std::string& text, const std::string& needle) {
  std::vector<std::size_t> out;
  for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) out.push_back(p);
  return out;
}

}  // namespace

TEST(NavigationBinary, SplashHubBackKeyAndTheBannerAgain) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("netball-e2e-nav-" + std::to_string(rd()));
  auto r = runBinary(dir, kScript,
                     {"--fixed-dt", "0.0333", "--screen", "720x1280", "--data-dir", (dir / "data").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  auto inits = positions(r.output, "### Banner: Init");
  auto starts = positions(r.output, "### Banner: Start");
  ASSERT_EQ(inits.size(), 2u) << r.output;
  ASSERT_EQ(starts.size(), 2u) << r.output;
  EXPECT_LT(inits[0], starts[0]);
  EXPECT_LT(starts[0], inits[1]);
  EXPECT_LT(inits[1], starts[1]);
  EXPECT_TRUE(positions(r.output, "### Banner: Stop").empty()) << "the back key destroyed the first banner";
  EXPECT_EQ(positions(r.output, "### advertisingId ").size(), 1u);
  std::filesystem::remove_all(dir);
}
