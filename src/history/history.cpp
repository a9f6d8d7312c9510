// The kept matches and the report of one of them, with its hand-over: the share text on the
// clipboard and in report.txt, the scoresheet picture scoresheet.png, every kept match in
// matches.csv, each written atomically in the data directory and handed on as the platform does.
#include "history/history.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/io/files.h"
#include "platform/io/png.h"
#include "platform/rendering/renderer.h"
#include "settings/global_status.h"
#include "util/team_name.h"
#include "util/util.h"

namespace app {

using platform::SceneObject;

namespace {

constexpr float kRowHeight = 120;
constexpr float kRowGap = 12;
constexpr float kListHeight = 950;  // the rows' visible height, under the title, above the banner
// BuildRows puts this before the row number in an object's name and rowIndex takes it off again.
constexpr const char* kRowPrefix = "MatchRow";
constexpr const char* kShareSubject = "Netball result";
constexpr float kReportBottom = -280;  // the buttons' band starts here
// The lowest y the goals may reach on the scoresheet; PushPicture picks the font size from the
// room above it.
constexpr float kSheetBottom = -630;

void play(const char* key) { Sound::PlaySE(key, -1, 1.0f); }
// Accepts null because Report::update calls PushBack without an object when the back key is
// pressed.
void feedback(SceneObject* obj) {
  if (obj) Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
}

MatchHistory& history(platform::Engine& e) { return MatchHistory::of(e.device().persistentDataPath()); }

std::string nameOf(const std::string& typed, int colour) { return typed.empty() ? colourName(colour) : typed; }

// The index a row's name carries ("MatchRow12" -> 12), -1 for any other name.
int rowIndex(const std::string& name) {
  const std::string_view prefix(kRowPrefix);
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int n = -1;
  // Parsing stops at the first character that is no digit, so the end test below turns
  // "MatchRow12x" away; a number too big for int sets ec and gives -1 too. "MatchRow-3" gives -3,
  // which PushRow rejects.
  auto [p, ec] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), n);
  return ec == std::errc() && p == name.data() + name.size() ? n : -1;
}

platform::Text* addText(platform::Engine& e, SceneObject& parent, const char* name, platform::Vec2 pos, platform::Vec2 size,
                        const char* font, float fontSize, platform::Color color, platform::Text::Align align) {
  SceneObject* o = parent.addChild(std::make_unique<SceneObject>(e, name));
  o->setLocalPosition({pos.x, pos.y, 0});
  o->setSize(size);
  auto* t = o->addComponent<platform::Text>();
  t->font = font;
  t->fontSize = fontSize;
  t->align = align;
  // The labels lie on rows that are buttons, and must not take the press meant for the row.
  t->raycastTarget = false;
  t->setColor(color);
  return t;
}

// Lays a text of several lines out from `top` down (design units): its box gets the height of its
// lines. Returns that height.
float hangFrom(platform::Text* t, float top) {
  if (!t) return 0;
  const std::size_t lines = 1 + std::size_t(std::count(t->text().begin(), t->text().end(), '\n'));
  // Each line counts 1.17 times the font size, plus 6 for the whole: three lines at size 20 make 3
  // * 20 * 1.17 + 6 = 76.2.
  const float h = float(lines) * t->fontSize * 1.17f + 6;
  SceneObject& o = t->object();
  o.setSize({o.size().x, h});
  // The position is the middle of the box, so going half the height down keeps the upper edge at
  // `top` for any number of lines.
  o.setLocalPosition({o.localPosition().x, top - h / 2, 0});
  return h;
}

}  // namespace

MatchReport reportOf(const MatchRecord& r) {
  ReportSource src;
  src.mode = r.mode;
  src.id = r.id;
  // Milliseconds become whole seconds (1500 gives 1). Zero or less means no known start, and
  // startedAt is left unset.
  if (r.startedWallMs > 0) src.startedAt = r.startedWallMs / 1000;
  src.finished = r.finished;
  src.nameL = r.nameL;
  src.nameR = r.nameR;
  src.colourL = r.colorL;
  src.colourR = r.colorR;
  src.state = r.match.state;
  src.changes = changeLogOf(r.match);
  return buildReport(src);
}

// --- the swipe

void SwipeScroll::reset(SceneObject* content, float range) {
  content_ = content;
  restY_ = content ? content->localPosition().y : 0;
  // Content shorter than its view gives a negative range; zero then pins it to its rest place.
  range_ = std::max(0.0f, range);
  offset_ = 0;
  down_ = swiped_ = false;
}

// Unlike reset, this keeps the rest place and the present scroll, and pulls the content back at
// once if the offset lies beyond the new end.
void SwipeScroll::setRange(float range) {
  range_ = std::max(0.0f, range);
  offset_ = std::clamp(offset_, 0.0f, range_);
  if (content_) content_->setLocalPosition({content_->localPosition().x, restY_ + offset_, 0});
}

// Tracks one press: Began notes where finger and content are, later frames move the content, and
// the end clears down_ alone. swiped_ outlives the release until a frame without touches or the
// next press, so a button handler run on the release can still tell a swipe from a tap.
void SwipeScroll::follow(platform::Engine& engine) {
  const auto& touches = engine.input().touches();
  if (touches.empty() || !content_) {
    // down_ is still set here when the touch vanished without an end phase; swiped_ then lasts one
    // more frame.
    if (!down_) swiped_ = false;
    down_ = false;
    return;
  }
  const platform::Touch& t = touches.front();
  const float y = engine.design().pixelToDesign(t.position).y;
  if (t.phase == platform::TouchPhase::Began) {
    down_ = true;
    swiped_ = false;
    startY_ = y;
    startOffset_ = offset_;
    return;
  }
  // A finger that was already down when reset ran has no start point, so it is ignored until a new
  // press begins.
  if (!down_) return;
  // Once past 24 design units the press stays a swipe, even if the finger comes back.
  if (std::abs(y - startY_) > 24) swiped_ = true;
  if (swiped_) {
    // Measured from the start of the press, not from the last frame, so no error adds up: from
    // offset 100 a move of 60 gives 160, or 150 if that is the range.
    offset_ = std::clamp(startOffset_ + (y - startY_), 0.0f, range_);
    content_->setLocalPosition({content_->localPosition().x, restY_ + offset_, 0});
  }
  if (t.phase == platform::TouchPhase::Ended || t.phase == platform::TouchPhase::Canceled) down_ = false;
}

// --- the history screen

History::History() {
  ref("objList", objList);
  ref("objButtonUndo", objButtonUndo);
  ref("txtEmpty", txtEmpty);
  // BuildRows writes this handler name into the rows' buttons, so the two strings must agree.
  handle("PushRow", &History::PushRow);
  handle("PushBack", &History::PushBack);
  handle("PushUndo", &History::PushUndo);
}

void History::start() {
  flgEnd = false;
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ng", "se21");
  GlobalStatus::loadData();
  history(engine()).refresh();
  BuildRows();
}

// Rebuilds the list at start and after an undo. Row i, rowIds[i] and the number in the row's name
// belong together; PushRow relies on that to find the match behind a tapped row.
void History::BuildRows() {
  for (auto& child : objList->children()) engine().destroy(child.get());
  rowIds.clear();
  const auto kept = history(engine()).newestFirst();
  platform::Sprite* button = engine().sprite("button");
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const MatchRecord& r = *kept[i];
    SceneObject* row = objList->addChild(std::make_unique<SceneObject>(engine(), kRowPrefix + std::to_string(i)));
    // Rows are placed by their middles, down from the list's origin: row 0 at -60, row 1 at -192,
    // a step of 120 + 12.
    row->setLocalPosition({0, -kRowHeight / 2 - float(i) * (kRowHeight + kRowGap), 0});
    row->setSize({640, kRowHeight});
    auto* img = row->addComponent<platform::Image>();
    img->setSprite(button);
    img->setColor(r.finished ? platform::Color{0.255f, 0.353f, 0.467f, 1} : platform::Color{0.176f, 0.42f, 0.29f, 1});
    auto* b = row->addComponent<platform::Button>();
    b->handler = "PushRow";
    b->targetComponent = id();
    // Self hands PushRow the row's own object, whose name holds the index.
    b->argKind = platform::Button::ArgKind::Self;
    std::string when = formatDate(r.startedWallMs > 0 ? std::optional<std::int64_t>(r.startedWallMs / 1000) : std::nullopt);
    std::string top = (when.empty() ? std::string() : when + "  ") + modeName(r.mode);
    addText(engine(), *row, "When", {-10, 30}, {600, 34}, "bold", 24, {0.79f, 0.84f, 0.89f, 1}, platform::Text::Align::Left)
        ->setText(top);
    addText(engine(), *row, "Status", {0, 30}, {600, 34}, "bold", 24,
            r.finished ? platform::Color{0.79f, 0.84f, 0.89f, 1} : platform::Color{1, 0.85f, 0.3f, 1},
            platform::Text::Align::Right)
        ->setText(r.finished ? "final" : "in progress");
    const std::string line = nameOf(r.nameL, r.colorL) + " " + std::to_string(r.totalL()) + " - " +
                             std::to_string(r.totalR()) + " " + nameOf(r.nameR, r.colorR);
    Util::setFittedText(addText(engine(), *row, "Score", {0, -18}, {610, 52}, "bold", 36, platform::Color::white(),
                                platform::Text::Align::Center),
                        line);
    rowIds.push_back(r.id);
  }
  const float content = float(kept.size()) * (kRowHeight + kRowGap);
  // Ten rows take 1320 units, so the list can move 370; seven take 924, fit into 950 and do not
  // scroll.
  scroll_.reset(objList, content - kListHeight);
  if (txtEmpty) txtEmpty->object().setActive(kept.empty());
  if (objButtonUndo) objButtonUndo->setActive(!deleted.empty());
}

void History::update() {
  if (flgEnd) return;
  scroll_.follow(engine());
  platform::Input& in = engine().input();
  // Leaves as PushBack does, dropping the deletions too, but has no button to animate.
  if (in.backKeyDown()) {
    play("push_ok");
    flgEnd = true;
    deleted.clear();
    fadeTo("select");
  }
}

void History::PushRow(SceneObject* obj) {
  // Without the swiped() test, letting go after a scroll would open the row under the finger.
  if (flgEnd || !obj || scroll_.swiped()) return;
  const int i = rowIndex(obj->name());
  if (i < 0 || std::size_t(i) >= rowIds.size()) return;
  play("push_ok");
  feedback(obj);
  // The id is static, so the report screen can read it once this object is gone. The deletions
  // stay, since the report leads back to this list.
  reportId = rowIds[std::size_t(i)];
  flgEnd = true;
  fadeTo("report");
}

void History::PushBack(SceneObject* obj) {
  if (flgEnd) return;
  play("push_ok");
  feedback(obj);
  flgEnd = true;
  deleted.clear();  // UNDO of a deletion lasts while this screen is open
  fadeTo("select");
}

void History::PushUndo(SceneObject* obj) {
  if (flgEnd) return;
  if (deleted.empty()) {
    play("push_ng");
    return;
  }
  play("push_ok");
  feedback(obj);
  // The last deletion comes back first. The record is moved out before pop_back destroys its
  // element, and logged before restore takes it over.
  MatchRecord back = std::move(deleted.back());
  deleted.pop_back();
  platform::log::info("History: match " + back.id + " brought back");
  history(engine()).restore(std::move(back));
  BuildRows();
}

// When the next scene fails to load this screen stays up, and flgEnd would go on blocking its
// buttons.
void History::onSceneLoadFailed(const std::string&) { flgEnd = false; }

void History::fadeTo(const std::string& scene) {
  if (FadeManager* fader = FadeManager::Instance()) fader->LoadLevel(scene, 0.3f, {0, 0, 0, 1});
}

// --- the report screen

Report::Report() {
  ref("objContent", objContent);
  ref("txtScore", txtScore);
  ref("txtMeta", txtMeta);
  ref("txtTable", txtTable);
  ref("txtGoals", txtGoals);
  ref("txtInfo", txtInfo);
  ref("objResume", objResume);
  ref("objSheet", objSheet);
  ref("txtSheetMeta", txtSheetMeta);
  ref("txtSheetScore", txtSheetScore);
  ref("txtSheetTable", txtSheetTable);
  ref("txtSheetGoals", txtSheetGoals);
  ref("imgSheetColorL", imgSheetColorL);
  ref("imgSheetColorR", imgSheetColorR);
  ref("imgColorL", imgColorL);
  ref("imgColorR", imgColorR);
  ref("txtNameL", txtNameL);
  ref("txtNameR", txtNameR);
  ref("txtSheetNameL", txtSheetNameL);
  ref("txtSheetNameR", txtSheetNameR);
  ref("objSheetClose", objSheetClose);
  handle("PushBack", &Report::PushBack);
  handle("PushShare", &Report::PushShare);
  handle("PushPicture", &Report::PushPicture);
  handle("PushCsv", &Report::PushCsv);
  handle("PushResume", &Report::PushResume);
  handle("PushDelete", &Report::PushDelete);
  handle("PushCloseSheet", &Report::PushCloseSheet);
}

// Mode 0 adds the GS and GA rows, mode 2 the shots and the power play line; another mode gets the
// quarter scores alone.
std::string Report::tableText(const MatchReport& r) {
  // Fixed columns for the mono font: the quarter scores, then what each mode counts.
  auto pad = [](std::string s, std::size_t w) {
    // The width counts characters, not bytes. A negative length leaves the text unpadded, as the
    // cast would turn it into a huge number.
    const int n = utf8Length(s);
    if (n >= 0 && std::size_t(n) < w) s.insert(0, w - std::size_t(n), ' ');
    return s;
  };
  std::string out = "      Q1  Q2  Q3  Q4  TOTAL\n";
  auto teamRow = [&](const TeamReport& t, const char* side) {
    std::string line = std::string(side) + "  ";
    // Three characters and a space per quarter, the same step as in the heading: 7 becomes "  7 ".
    for (int q : t.quarters) line += pad(std::to_string(q), 3) + " ";
    return line + pad(std::to_string(t.total), 6) + "\n";
  };
  out += teamRow(r.left, "L ");
  out += teamRow(r.right, "R ");
  if (r.mode == 0) {
    out += "\nSHOOTERS  Q1  Q2  Q3  Q4\n";
    auto shooter = [&](const char* what, const std::array<int, 4>& a) {
      std::string line = std::string(what) + "    ";
      for (int q : a) line += pad(std::to_string(q), 3) + " ";
      return line + "\n";
    };
    out += shooter("L GS", r.left.gs) + shooter("L GA", r.left.ga) + shooter("R GS", r.right.gs) +
           shooter("R GA", r.right.ga);
  } else if (r.mode == 2) {
    out += "\nSHOTS 1/2/3 " + pad("Q1", 7) + pad("Q2", 7) + pad("Q3", 7) + pad("Q4", 7) + "\n";
    auto shots = [&](const char* side, const TeamReport& t) {
      std::string line = std::string(side) + "           ";
      for (const auto& q : t.shots) line += pad(std::to_string(q[0]) + "/" + std::to_string(q[1]) + "/" + std::to_string(q[2]), 7);
      return line + "\n";
    };
    out += shots("L", r.left) + shots("R", r.right);
    const std::string ppL = powerPlayText(r.left.powerPlayQuarters), ppR = powerPlayText(r.right.powerPlayQuarters);
    out += "POWER PLAY  L " + (ppL.empty() ? std::string("-") : ppL) + "   R " + (ppR.empty() ? std::string("-") : ppR) + "\n";
  }
  // hangFrom counts line breaks, so one at the end would add the height of an empty line.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The goals run down the first column, then down the next, though the text itself has to be put
// together row by row.
std::string Report::goalsText(const MatchReport& r, std::size_t columns) {
  if (r.goals.empty()) return "No goals yet";
  // One line per goal: quarter, clock, team and shooter, the running score.
  std::vector<std::string> lines;
  for (const ReportGoal& g : r.goals) {
    std::string what = g.shooter.empty() ? "" : " " + g.shooter + (r.mode == 2 ? "pt" : "");
    // A negative entry shows its size after a minus. A positive one shows its points just outside
    // mode 0 and when no shooter is named.
    if (g.points < 0) what += " -" + std::to_string(-g.points);
    else if (r.mode != 0 && g.shooter.empty()) what += " +" + std::to_string(g.points);
    std::string line = "Q" + std::to_string(g.quarter + 1) + " " + formatClock(g.clock);
    while (line.size() < 9) line += ' ';
    line += std::string(g.left ? "L" : "R") + what;
    while (line.size() < 17) line += ' ';
    line += std::to_string(g.runningL) + "-" + std::to_string(g.runningR);
    lines.push_back(line);
  }
  columns = std::max<std::size_t>(1, columns);
  // Rounded up: 7 goals in 2 columns give (7 + 1) / 2 = 4 rows, with goals 0 to 3 on the left and
  // 4 to 6 on the right.
  const std::size_t perColumn = (lines.size() + columns - 1) / columns;
  std::string out;
  for (std::size_t row = 0; row < perColumn; ++row) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::size_t i = c * perColumn + row;
      // Columns further right have higher indexes still, so the row ends here; in the example
      // above, row 3 has no goal 7.
      if (i >= lines.size()) break;
      std::string cell = lines[i];
      // Pads a cell only if another follows it in the row, so lines carry no trailing spaces.
      if (c + 1 < columns && (c + 1) * perColumn + row < lines.size())
        while (cell.size() < 25) cell += ' ';
      out += cell;
    }
    if (row + 1 < perColumn) out += '\n';
  }
  return out;
}

void Report::start() {
  flgEnd = false;
  busy_ = false;
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ng", "se21");
  GlobalStatus::loadData();
  if (objSheet) objSheet->setActive(false);
  MatchHistory& h = history(engine());
  h.refresh();
  const MatchRecord* r = h.find(History::reportId);
  if (!r) {
    // Deleted meanwhile (another instance) or never there: back to the list, said on the way.
    platform::log::warning("Report: no kept match " + History::reportId);
    engine().showNotice("That match is no longer kept", 3);
    // Blocks input during the fade. record_ stays empty, so sharing, picture, resume and delete do
    // nothing even if that fade fails and flgEnd is cleared.
    flgEnd = true;
    fadeTo("history");
    return;
  }
  // A copy of its own, so that the buttons do not depend on the pointer that find gave.
  record_ = *r;
  report_ = reportOf(*r);
  Util::setFittedText(txtScore, scoreLine(report_), 26);
  const std::string date = formatDate(report_.startedAt);
  txtMeta->setText(modeName(report_.mode) + (date.empty() ? "" : "  " + date) + "  " +
                   (report_.finished ? "final" : "in progress, Q" + std::to_string(report_.quarter + 1)));
  txtTable->setText(tableText(report_));
  txtGoals->setText("PROGRESSIVE SCORE\n" + goalsText(report_, 2));
  for (auto [img, colour] : {std::pair{imgColorL, r->colorL}, std::pair{imgColorR, r->colorR}})
    if (img) img->setColor(GlobalStatus::getColor(colour));
  Util::setFittedText(txtNameL, "L  " + report_.left.name);
  Util::setFittedText(txtNameR, "R  " + report_.right.name);
  if (objResume) objResume->setActive(!report_.finished);
  if (txtInfo) txtInfo->setText("");
  // The table under the score, the goals under the table; a long match runs below the buttons, so
  // the content scrolls by a swipe.
  const float tableTop = 200;
  const float goalsTop = tableTop - hangFrom(txtTable, tableTop) - 30;
  const float goalsHeight = hangFrom(txtGoals, goalsTop);
  // The scroll range is what does not fit above the buttons: with a table 100 high the goals start
  // at 70 and have 350 units, so 600 units of goals scroll by 250.
  scroll_.reset(objContent, goalsHeight - (goalsTop - kReportBottom));
}

void Report::update() {
  if (flgEnd) return;
  // An open sheet takes the back key for itself and stops the scrolling underneath.
  if (objSheet && objSheet->activeSelf()) {
    if (engine().input().backKeyDown()) PushCloseSheet(nullptr);
    return;
  }
  scroll_.follow(engine());
  if (engine().input().backKeyDown()) PushBack(nullptr);
}

void Report::say(const std::string& text) {
  if (txtInfo) Util::setFittedText(txtInfo, text);
}

bool Report::writeData(const std::string& name, const std::string& bytes, std::string& path) {
  // The path is set before the write, so the caller gets it on failure too.
  path = (std::filesystem::path(engine().device().persistentDataPath()) / name).string();
  std::string error;
  if (!platform::writeFileAtomic(path, bytes.data(), bytes.size(), &error)) {
    platform::log::error("Report: " + name + " could not be written to " + path + ": " + error);
    say(name + " could not be saved");
    play("push_ng");
    return false;
  }
  platform::log::info("Report: wrote " + path + " (" + std::to_string(bytes.size()) + " bytes)");
  return true;
}

void Report::PushShare(SceneObject* obj) {
  if (flgEnd || busy_ || !record_) return;
  feedback(obj);
  const std::string text = shareText(report_);
  std::string path;
  // The file comes first: if it cannot be written, nothing is copied or shared. A failed copy
  // merely changes the message.
  if (!writeData("report.txt", text, path)) return;
  play("push_ok");
  const bool copied = engine().device().copyText(text);
  // The desktop opens report.txt with its own program; the browser shares the words themselves.
  engine().device().share({path, kShareSubject, text});
  platform::log::info("Report: handed over the share text of " + record_->id);
  say(copied ? "Result copied; saved as report.txt" : "Result saved as report.txt");
}

void Report::PushCsv(SceneObject* obj) {
  if (flgEnd || busy_) return;
  feedback(obj);
  std::vector<MatchReport> all;
  // Takes in every kept match, not just the one on screen, which is why record_ is not checked
  // above.
  for (const MatchRecord* r : history(engine()).newestFirst()) all.push_back(reportOf(*r));
  std::string path;
  if (!writeData("matches.csv", matchesCsv(all), path)) return;
  play("push_ok");
  engine().device().share({path, kShareSubject, "Netball matches (" + std::to_string(all.size()) + ")"});
  platform::log::info("Report: handed over matches.csv with " + std::to_string(all.size()) + " matches");
  say(all.size() == 1 ? std::string("The match saved as matches.csv")
                      : "All " + std::to_string(all.size()) + " matches saved as matches.csv");
}

void Report::PushPicture(SceneObject* obj) {
  if (flgEnd || busy_ || !record_ || !objSheet) return;
  play("push_ok");
  feedback(obj);
  // The sheet covers the whole screen; it is captured at the end of the frame that shows it, then
  // stays up as the preview until a tap closes it.
  const std::string date = formatDate(report_.startedAt);
  txtSheetMeta->setText(modeName(report_.mode) + (date.empty() ? "" : "   " + date) + "   " +
                        (report_.finished ? "FINAL" : "IN PROGRESS, Q" + std::to_string(report_.quarter + 1)));
  txtSheetScore->fontSize = 54;
  Util::setFittedText(txtSheetScore, scoreLine(report_), 28);
  txtSheetTable->setText(tableText(report_));
  // The progressive score in as many columns as it needs, at the size that fits the sheet.
  const float sheetTableTop = 300;
  const float goalsTop = sheetTableTop - hangFrom(txtSheetTable, sheetTableTop) - 24;
  // What is left for the goals between the table and the sheet's lower limit.
  const float room = goalsTop - kSheetBottom;
  std::size_t columns = 2;
  float size = 20;
  for (; columns <= 4; ++columns) {
    // The extra line is the heading. With 60 goals and 400 units of room, 2 columns need 31 lines
    // and allow size 11.0; 3 columns need 21 lines, allow 16.3 by height and 15.3 by width, and
    // are taken.
    const std::size_t lines = 1 + (report_.goals.size() + columns - 1) / columns;
    size = std::min({20.0f, room / (float(lines) * 1.17f), 700.0f / (float(columns) * 25 * 0.61f)});
    // Below size 14 another column is tried. The fourth is taken at whatever size results; leaving
    // by this break keeps columns at 4, where the loop's own end would make it 5.
    if (size >= 14 || columns == 4) break;
  }
  txtSheetGoals->fontSize = size;
  txtSheetGoals->setText("PROGRESSIVE SCORE\n" + goalsText(report_, columns));
  hangFrom(txtSheetGoals, goalsTop);
  Util::setFittedText(txtSheetNameL, "L  " + report_.left.name);
  Util::setFittedText(txtSheetNameR, "R  " + report_.right.name);
  if (imgSheetColorL) imgSheetColorL->setColor(GlobalStatus::getColor(report_.left.colour));
  if (imgSheetColorR) imgSheetColorR->setColor(GlobalStatus::getColor(report_.right.colour));
  // Hidden to keep the button out of the picture; CaptureSheet shows it again.
  if (objSheetClose) objSheetClose->setActive(false);
  objSheet->setActive(true);
  // Until CaptureSheet clears this, PushCloseSheet returns at once, so the sheet cannot be closed
  // before it is captured.
  busy_ = true;
  // Tells the routine's first call, which waits for the end of the frame, from its second, which
  // captures. Copies of the lambda share the flag through the pointer.
  auto resumed = std::make_shared<bool>(false);
  engine().startRoutine(object(), platform::makeRoutine([this, resumed]() {
    if (!*resumed) {
      *resumed = true;
      return platform::Routine::Resume::EndOfFrame;
    }
    CaptureSheet();
    return platform::Routine::Resume::Done;
  }));
}

void Report::CaptureSheet() {
  // Both resets come before the returns below, so a failed capture leaves neither blocked buttons
  // nor a sheet without its close button.
  busy_ = false;
  if (objSheetClose) objSheetClose->setActive(true);
  std::shared_ptr<platform::Texture> tex = engine().captureScreen();
  // encodeRgb24 expects three bytes per pixel, so a texture of another format must not reach it.
  if (!tex || tex->format() != platform::Texture::Format::RGB24) {
    platform::log::error("Report: the scoresheet could not be drawn");
    say("The scoresheet could not be made");
    return;
  }
  std::vector<std::uint8_t> png = platform::png::encodeRgb24(tex->pixels(), tex->width(), tex->height(), tex->pitch());
  std::string path;
  // An empty result skips the write, which leaves an earlier scoresheet.png in place.
  if (png.empty() || !writeData("scoresheet.png", std::string(png.begin(), png.end()), path)) {
    say("The scoresheet could not be saved");
    return;
  }
  engine().device().share({path, kShareSubject, shareText(report_)});
  platform::log::info("Report: handed over the scoresheet of " + record_->id);
  say("Scoresheet saved as scoresheet.png");
}

void Report::PushCloseSheet(SceneObject*) {
  if (busy_ || !objSheet) return;
  play("push_ok");
  objSheet->setActive(false);
}

void Report::PushResume(SceneObject* obj) {
  if (flgEnd || busy_ || !record_ || record_->finished) return;
  play("push_ok");
  feedback(obj);
  // Clamped because a stored mode outside 0 to 2 must not become an enum value; 5 would turn into
  // 2.
  GlobalStatus::scoreMode = GlobalStatus::SCORE_MODE(std::clamp(record_->mode, 0, 2));
  GlobalStatus::resumeMatchId = record_->id;
  // Resuming leaves the list for good, so its UNDO ends here, as it does in History::PushBack.
  History::deleted.clear();
  flgEnd = true;
  fadeTo("main");
}

void Report::PushDelete(SceneObject* obj) {
  if (flgEnd || busy_ || !record_) return;
  feedback(obj);
  // The match may have gone since start() copied it; remove then returns nothing, and the screen
  // stays open.
  std::optional<MatchRecord> gone = history(engine()).remove(record_->id);
  if (!gone) {
    play("push_ng");
    say("That match is no longer kept");
    return;
  }
  play("push_ok");
  platform::log::info("Report: match " + gone->id + " deleted (UNDO on the list brings it back)");
  // Moved last, after the log line has read the id. The list is static, so the record survives the
  // change of scene and PushUndo finds it.
  History::deleted.push_back(std::move(*gone));
  flgEnd = true;
  fadeTo("history");
}

void Report::PushBack(SceneObject* obj) {
  if (flgEnd) return;
  play("push_ok");
  feedback(obj);
  flgEnd = true;
  fadeTo("history");
}

// Lets the buttons work again when the fade led nowhere.
void Report::onSceneLoadFailed(const std::string&) { flgEnd = false; }

void Report::fadeTo(const std::string& scene) {
  if (FadeManager* fader = FadeManager::Instance()) fader->LoadLevel(scene, 0.3f, {0, 0, 0, 1});
}

}  // namespace app
