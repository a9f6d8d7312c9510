// The real binary, headless: both team names typed on the options screen, a short match played,
// the history and the report opened, and what a league receives checked: the report's text, the
// share text in report.txt, every goal of the CSV in matches.csv, and the scoresheet picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/io/png.h"
#include "support/run_binary.h"

using testing_support::runBinary;

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names typed (the right one hostile to a spreadsheet), two quarters of NORMAL with a goal
// taken back, then the history and the report with every hand-over.
const char* kMatch = R"(wait 0.6
tap ButtonOption
wait 1.2
tap NameL
type "  Hawks  "
expect-text NameL/Label "Hawks"
tap NameR
type "=Owls, \"B\""
expect-text NameR/Label "=Owls, \"B\""
tap ButtonBack
wait 1.2
tap ModeNormal
wait 1.2
expect-text PointL/Caption "Hawks"
tap PointGSL
wait 0.3
tap PointGSL
wait 0.3
tap PointGAR
wait 0.3
tap PointGSR
wait 0.3
tap ButtonUndo
wait 0.3
tap ButtonQ
wait 0.3
tap PointGAL
wait 0.3
tap ButtonMenu
wait 1.5
tap ButtonMatches
wait 1.2
expect-active MatchRow0 true
expect-text MatchRow0/Score "Hawks 3 - 1 =Owls, \"B\""
expect-text MatchRow0/Status "in progress"
tap MatchRow0
wait 1.2
expect-text ReportScore "Hawks 3 - 1 =Owls, \"B\""
expect-active ReportResume true
tap ReportShare
wait 0.4
expect-log "Report: wrote"
tap ReportCsv
wait 0.4
tap ReportPicture
wait 0.4
expect-active Sheet true
expect-log "scoresheet.png"
tap Sheet
wait 0.4
expect-active Sheet false
tap ReportDelete
wait 1.2
expect-active Empty true
tap ButtonUndo
wait 0.4
expect-active MatchRow0 true
tap MatchRow0
wait 1.2
tap ReportResume
wait 1.5
expect-text Main.txtPointL "3"
expect-text Main.txtQ "2"
)";

}  // namespace

TEST(RecordBinary, NamesMatchHistoryReportAndWhatTheLeagueReceives) {
  const fs::path dir = fs::temp_directory_path() / ("netball-e2e-record-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path data = dir / "data";
  auto run = runBinary(dir, kMatch,
                       {"--scene", "select", "--fixed-dt", "0.0333", "--screen", "720x1280", "--data-dir", data.string()});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("script line"), std::string::npos) << run.output;

  // The share text, as a chat shows it.
  const std::string report = readAll(data / "report.txt");
  EXPECT_NE(report.find("NORMAL - "), std::string::npos) << report;
  EXPECT_NE(report.find("\nHawks 3 - 1 =Owls, \"B\" (in progress, Q2)\nQ1 2-1 | Q2 1-0 | Q3 0-0 | Q4 0-0\n"
                        "Hawks GS 2 GA 1 | =Owls, \"B\" GS 0 GA 1\n"),
            std::string::npos)
      << report;
  EXPECT_NE(run.output.find("clipboard: "), std::string::npos);

  // The CSV: the match row and one row per goal that counts (the one taken back is not there), the
  // right team's name quoted and made safe.
  const std::string csv = readAll(data / "matches.csv");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < csv.size();) {
    const std::size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CRLF";
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 1u + 1u + 4u) << csv;
  EXPECT_EQ(lines[1].rfind("match,", 0), 0u);
  EXPECT_NE(lines[1].find(",NORMAL,Hawks,\"'=Owls, \"\"B\"\"\",,,,Q2,,3,1,in progress,2,1,1,0,0,0,0,0"), std::string::npos)
      << lines[1];
  const char* goals[] = {",Hawks,GS,1,Q1,15:00,1,0,", ",Hawks,GS,1,Q1,15:00,2,0,", "\",GA,1,Q1,15:00,2,1,",
                         ",Hawks,GA,1,Q2,15:00,3,1,"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[2 + i].rfind("goal,", 0), 0u) << lines[2 + i];
    EXPECT_NE(lines[2 + i].find(goals[i]), std::string::npos) << lines[2 + i];
  }

  // The scoresheet: a picture of the screen's size, white paper (not the dark screen with buttons).
  const std::string png = readAll(data / "scoresheet.png");
  std::vector<std::uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::png::decodeRgb24(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), rgb, w, h, nullptr));
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 1280);
  std::size_t white = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) white += rgb[i] > 240 && rgb[i + 1] > 240 && rgb[i + 2] > 240;
  EXPECT_GT(white, rgb.size() / 3 * 7 / 10) << "mostly paper";
  // The bottom rows, where the banner and the buttons are on the screen, are paper too.
  const std::uint8_t* bottom = &rgb[std::size_t((h - 5) * w + w / 2) * 3];
  EXPECT_GT(bottom[0], 240);
  fs::remove_all(dir);
}
