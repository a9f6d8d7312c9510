/*
 * Turns script text into commands and plays them against a running Engine. parseScript checks each
 * line's command name, argument count and argument form before anything runs, and execute leans on
 * those counts when it indexes args. ScriptRunner::run then takes the commands in order: execute
 * feeds input to the engine, runs frames so that it takes effect, or compares the scene and the
 * collected log with what the script expects. Quoted words keep a leading \x01 byte from parsing
 * through to execution, so code that needs the plain text must call unquote first.
 */
#include "platform/core/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/backends/backend.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/io/png.h"
#include "platform/io/prefs.h"

namespace platform {

namespace {

// Splits a line into words; "quoted text" is one word (with \" for a quote inside).
bool splitWords(std::string_view line, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // A comment starts only where a word could start: "a #b" ends after a, while "a#b" is a single
    // word.
    if (line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // A backslash takes the next character as it stands, so \n gives the letter n and not a
        // line break. As the last character of the line it is kept as a plain backslash, and the
        // quote is then reported as unclosed.
        if (line[i] == '\\' && i + 1 < line.size()) {
          w += line[i + 1];
          i += 2;
          continue;
        }
        if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        w += line[i++];
      }
      if (!closed) {
        error = "unclosed quote";
        return false;
      }
      // With the mark, "" still yields a word that is not empty, so an empty text counts as an
      // argument. Text right after the closing quote starts a new word: "a"b gives two.
      out.push_back("\x01" + w);  // marks a quoted word
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
    out.push_back(w);
  }
  return true;
}

bool isQuoted(const std::string& w) { return !w.empty() && w[0] == '\x01'; }
std::string unquote(const std::string& w) { return isQuoted(w) ? w.substr(1) : w; }

// The whole word has to be a finite number: "12px" leaves characters over and "inf" fails
// isfinite. A quoted "5" is text and is refused. v may be overwritten even when the result is
// false.
bool toNumber(const std::string& s, double& v) {
  if (isQuoted(s) || s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}

// A point in design units: far off the screen is allowed, a size the touch arithmetic cannot hold
// (it works in float, so 3e38 would turn into infinity and a flick's speed into NaN) is not.
constexpr double kMaxCoordinate = 1e6;
bool toCoordinate(const std::string& s, double& v) { return toNumber(s, v) && std::fabs(v) <= kMaxCoordinate; }

// The keys a script may press: the back key, the focus keys, and any single letter or digit (which
// the app ignores, as a stray key on a keyboard).
bool scriptKeyKnown(const std::string& k) {
  if (k == "back" || k == "tab" || k == "shift-tab" || k == "enter" || k == "space") return true;
  // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
  return k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]));
}

// The least and greatest number of arguments a command takes, both inclusive and not counting its
// name.
struct Arity {
  const char* name;
  int min, max;
};
// A range cannot express "none or two", so "up" with one argument passes this table and is refused
// separately in parseScript.
constexpr Arity kCommands[] = {
    {"wait", 1, 1},        {"frames", 1, 1}, {"tap", 1, 2},         {"swipe", 5, 5},
    {"down", 2, 2},        {"move", 2, 2},   {"up", 0, 2},          {"key", 1, 1},
    {"shot", 1, 1},        {"expect-text", 2, 2}, {"expect-active", 2, 2}, {"expect-log", 1, 1},
    {"type", 1, 1},        {"quit", 0, 0},
};

}  // namespace

// Bad lines are reported and skipped while parsing goes on, so one pass collects the errors of the
// whole script and `out` may hold commands even when the result is false. The result looks at the
// whole of `errors`, so the caller should pass it in empty.
bool parseScript(std::string_view text, std::vector<ScriptCommand>& out, std::vector<std::string>& errors) {
  int n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Blank and comment lines are counted too, so the numbers match those an editor shows,
    // starting at 1.
    ++n;
    std::vector<std::string> words;
    std::string err;
    if (!splitWords(line, words, err)) {
      errors.push_back("line " + std::to_string(n) + ": " + err);
      continue;
    }
    if (words.empty()) continue;
    // A quoted first word keeps its mark here, so "wait" in quotes matches no command name.
    ScriptCommand c{n, words[0], {words.begin() + 1, words.end()}};
    const Arity* a = nullptr;
    for (auto& k : kCommands)
      if (c.name == k.name) a = &k;
    if (!a) {
      errors.push_back("line " + std::to_string(n) + ": unknown command \"" + log::printable(unquote(c.name)) + "\"");
      continue;
    }
    int argc = int(c.args.size());
    if (argc < a->min || argc > a->max) {
      errors.push_back("line " + std::to_string(n) + ": " + c.name + " takes " + std::to_string(a->min) +
                       (a->max != a->min ? " to " + std::to_string(a->max) : "") + " arguments");
      continue;
    }
    double v = 0;
    bool ok = true;
    // The upper limit also keeps the later rounding to a whole number of frames well inside long
    // long.
    if ((c.name == "wait" || c.name == "frames") && (!toNumber(c.args[0], v) || v < 0 || v > 1e7)) ok = false;
    if (c.name == "frames" && ok && v != std::floor(v)) ok = false;  // a whole number of frames
    if (c.name == "swipe") {
      for (std::size_t i = 0; i < 4; ++i) ok = ok && toCoordinate(c.args[i], v);
      if (ok && !(toNumber(c.args[4], v) && v >= 0 && v <= 1e4)) ok = false;  // its seconds
    }
    if ((c.name == "down" || c.name == "move") && !(toCoordinate(c.args[0], v) && toCoordinate(c.args[1], v)))
      ok = false;
    // Only the two-argument form is a point. "tap 100" is taken as a target named 100 and is
    // looked up when the command runs.
    if ((c.name == "tap" || c.name == "up") && argc == 2 &&
        !(toCoordinate(c.args[0], v) && toCoordinate(c.args[1], v)))
      ok = false;
    if (c.name == "up" && argc == 1) ok = false;
    if (c.name == "key" && !scriptKeyKnown(c.args[0])) ok = false;
    if (c.name == "expect-active" && c.args[1] != "true" && c.args[1] != "false") ok = false;
    // Texts must be quoted, so a bare word or number in their place is an error at parse time.
    if ((c.name == "expect-text" && !isQuoted(c.args[1])) ||
        ((c.name == "expect-log" || c.name == "type") && !isQuoted(c.args[0])))
      ok = false;
    if (!ok) {
      errors.push_back("line " + std::to_string(n) + ": bad arguments for " + c.name);
      continue;
    }
    out.push_back(std::move(c));
  }
  return errors.empty();
}

namespace {

// Owns a file descriptor, so every return from readScriptFile closes it. A negative value means
// there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};


}  // namespace

// `text` is meaningful only when the result is true: an interrupted or failed read can leave the
// part read so far in it.
bool readScriptFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  const std::string shown = "script " + log::printable(path);
  // Not blocking: a FIFO opens at once, and its writer is waited for below, where a signal ends the
  // wait.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return false;
  }
  // Opening a directory for reading succeeds, so it has to be told apart here to get a clear
  // message.
  if (S_ISDIR(st.st_mode)) {
    error = "cannot read " + shown + ": it is a directory";
    return false;
  }
  const bool regular = S_ISREG(st.st_mode);
  const std::string tooLarge = shown + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
  // A regular file's size is known in advance, so an oversized one is refused before any memory is
  // reserved for it.
  if (regular && std::size_t(st.st_size) > kMaxScriptBytes) {
    error = tooLarge;
    return false;
  }
  if (regular) text.reserve(std::size_t(st.st_size));
  char buf[65536];
  for (;;) {
    // A FIFO reads as ended until a writer comes: wait for data (or the writer's end) first.
    if (!regular && !backend::waitReadable(f.fd, &Engine::quitSignal)) {
      error = "reading " + shown + " was interrupted";
      return false;
    }
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // Neither case is a real failure. The loop tries again unless a quit signal has come, which
      // may be what broke off the read.
      if (errno == EINTR || errno == EAGAIN) {
        if (Engine::quitSignal() != 0) {
          error = "reading " + shown + " was interrupted";
          return false;
        }
        continue;
      }
      error = "cannot read " + shown + ": " + std::strerror(errno);
      return false;
    }
    // The bytes really read are counted as well, since a FIFO has no size to ask for and a regular
    // file can grow after fstat. Exactly kMaxScriptBytes still passes; one byte more fails.
    if (text.size() + std::size_t(n) > kMaxScriptBytes) {
      error = tooLarge;
      text.clear();
      text.shrink_to_fit();
      return false;
    }
    text.append(buf, std::size_t(n));
  }
  return true;
}

// The sink collects log lines from construction on, for expect-log to search. It captures `this`,
// so the destructor has to remove it before log_ goes away.
ScriptRunner::ScriptRunner(Engine& engine) : engine_(engine) {
  sink_ = log::addSink([this](log::Level, const std::string& line) { log_.push_back(line); });
}
ScriptRunner::~ScriptRunner() { log::removeSink(sink_); }

void ScriptRunner::frames(long long n) {
  for (long long i = 0; i < n && !engine_.quitRequested(); ++i) engine_.runFrame();
}

// With a fixed time step the wait becomes a frame count rounded to the nearest: 0.5 s at a step of
// 0.02 s is 25 frames, and a wait under half a step runs none. Otherwise frames run until the
// engine's own clock reaches the end time.
void ScriptRunner::waitSeconds(double s) {
  if (engine_.fixedDeltaTime() > 0) {
    frames(std::llround(s / double(engine_.fixedDeltaTime())));
    return;
  }
  // The small slack in the loop's test keeps a clock that lands a rounding error short of the end
  // from costing an extra frame.
  double end = engine_.time() + s;
  while (engine_.time() + 1e-9 < end && !engine_.quitRequested()) engine_.runFrame();
}

Vec2 ScriptRunner::designToPixel(float x, float y) const { return engine_.design().designToPixel({x, y}); }

// Reads a[i] and a[i + 1] without a bounds check, so the caller must know both exist. `out` is
// written only on success.
bool ScriptRunner::parsePoint(const std::vector<std::string>& a, std::size_t i, Vec2& out, std::string& error) const {
  double x = 0, y = 0;
  if (!toNumber(a[i], x) || !toNumber(a[i + 1], y)) {
    error = "expected two numbers";
    return false;
  }
  out = designToPixel(float(x), float(y));
  return true;
}

SceneObject* ScriptRunner::resolve(const std::string& target, std::string& error) const {
  // Class.field or Class.field[i]: a controller's scene reference.
  auto dot = target.find('.');
  // A dotted name whose first part is no known Behaviour falls through to the path search, so
  // object names with dots still work. Once the Behaviour is found, a wrong field or index is
  // final.
  if (dot != std::string::npos && target.find('/') == std::string::npos) {
    std::string cls = target.substr(0, dot), field = target.substr(dot + 1);
    int index = 0;
    bool indexed = false;
    // For "Board.cells[3]" the field is "cells[3]" with the bracket at 5 and a size of 8, so one
    // character from position 6, "3", is the index and "cells" is left as the field.
    if (auto lb = field.find('['); lb != std::string::npos && field.back() == ']') {
      try {
        index = std::stoi(field.substr(lb + 1, field.size() - lb - 2));
      } catch (...) {
        error = "bad index in " + target;
        return nullptr;
      }
      indexed = true;
      field = field.substr(0, lb);
    }
    Behaviour* b = engine_.findBehaviour(cls);
    if (b) {
      const RefSlot* slot = b->findRef(field);
      if (!slot) {
        error = cls + " has no scene reference \"" + field + "\"";
        return nullptr;
      }
      // A slot with a count of 0 is a single reference and must be written without an index. One
      // with a count of 4 needs an index from 0 to 3.
      if (indexed != (slot->count > 0) || index < 0 || (slot->count > 0 && index >= slot->count)) {
        error = "bad index for " + target;
        return nullptr;
      }
      SceneObject* o = slot->boundObject(index);
      if (!o) error = target + " is not bound to an object";
      return o;
    }
  }
  // A path suffix that matches exactly one object.
  std::vector<SceneObject*> matches;
  // The leading slash makes the match begin at a whole name: "Play" finds "Menu/Play" but not
  // "Menu/AutoPlay".
  std::string suffix = "/" + target;
  std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
    // A destroyed object is left out with everything below it. Inactive ones are kept, which lets
    // expect-active check for false.
    if (o.destroyed()) return;
    std::string p = o.path();
    if (p == target || (p.size() > suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0))
      matches.push_back(&o);
    for (auto& c : o.children()) walk(*c);
  };
  for (auto& r : engine_.roots()) walk(*r);
  if (matches.size() == 1) return matches[0];
  if (matches.empty()) error = "no object matches \"" + target + "\"";
  else error = std::to_string(matches.size()) + " objects match \"" + target + "\" (" + matches[0]->path() + ", " +
               matches[1]->path() + ")";
  return nullptr;
}

// Input commands run at least one frame after each push, unless a quit was requested, so the next
// command meets its result. The expect commands and shot run none and look at the current state.
bool ScriptRunner::execute(const ScriptCommand& c, std::string& error) {
  auto& in = engine_.input();
  const auto& a = c.args;
  if (c.name == "wait") {
    waitSeconds(std::stod(a[0]));
  } else if (c.name == "frames") {
    frames(std::llround(std::stod(a[0])));
  } else if (c.name == "tap") {
    Vec2 px;
    if (a.size() == 2) {
      if (!parsePoint(a, 0, px, error)) return false;
    } else {
      SceneObject* o = resolve(unquote(a[0]), error);
      if (!o) return false;
      if (!o->activeInHierarchy()) {
        error = o->path() + " is inactive";
        return false;
      }
      auto r = engine_.screenRect(*o);
      if (!r || r->w <= 0 || r->h <= 0) {
        error = o->path() + " is hidden (no area on screen)";
        return false;
      }
      // The tap goes to the middle of the rectangle: x 100 with width 50 gives 125.
      px = {r->x + r->w * 0.5f, r->y + r->h * 0.5f};
    }
    // Press and lift go in separate frames, so the engine runs a frame with the finger down.
    in.pushDown(0, px);
    frames(1);
    in.pushUp(0, px);
    frames(1);
  } else if (c.name == "swipe") {
    Vec2 p1, p2;
    if (!parsePoint(a, 0, p1, error) || !parsePoint(a, 2, p2, error)) return false;
    double secs = std::stod(a[4]);
    // Without a fixed step the length of a frame is estimated from the target rate; the max guards
    // against dividing by zero.
    float dt = engine_.fixedDeltaTime() > 0 ? engine_.fixedDeltaTime() : 1.0f / float(std::max(1, engine_.targetFrameRate()));
    // At least one step, so a swipe of 0 seconds still presses at the start and lifts at the end.
    // For 0.1 s at 0.02 s a frame there are 5 steps: moves to 1/5 through 4/5 of the way, then the
    // lift at the end point.
    long long steps = std::max(1LL, std::llround(secs / double(dt)));
    in.pushDown(0, p1);
    frames(1);
    for (long long i = 1; i < steps && !engine_.quitRequested(); ++i) {
      in.pushMove(0, p1 + (p2 - p1) * (float(i) / float(steps)));
      frames(1);
    }
    // The last step lifts where it moves to, in one frame: a flick keeps its speed at the lift.
    in.pushUp(0, p2);
    frames(1);
  } else if (c.name == "down" || c.name == "move") {
    Vec2 p;
    if (!parsePoint(a, 0, p, error)) return false;
    if (c.name == "down") in.pushDown(0, p);
    else in.pushMove(0, p);
    frames(1);
  } else if (c.name == "up") {
    // "up X Y" moves there and lifts in the same frame; "up" lifts where the finger is.
    Vec2 at{0, 0};
    // With no finger 0 down, the lift is sent at 0,0.
    for (auto& t : in.touches())
      if (t.fingerId == 0) at = t.position;
    if (a.size() == 2 && !parsePoint(a, 0, at, error)) return false;
    in.pushUp(0, at);
    frames(1);
  } else if (c.name == "key") {
    if (a[0] == "back") in.pushBack();
    else if (a[0] == "tab") in.pushKey(Key::FocusNext);
    else if (a[0] == "shift-tab") in.pushKey(Key::FocusPrevious);
    else if (a[0] == "enter" || a[0] == "space") in.pushKey(Key::Press);
    // A letter or digit reaches no control: the frame runs as it would with the key pressed.
    frames(1);
  } else if (c.name == "type") {
    // Typed into the open field as a keyboard would, then Enter.
    if (!in.textEntryActive()) {
      error = "no text field is open (tap one first)";
      return false;
    }
    in.pushText(unquote(a[0]));
    in.pushEnter();
    frames(1);
  } else if (c.name == "shot") {
    auto frame = engine_.presentedFrame();
    auto bytes = png::encodeRgb24(frame->pixels(), frame->width(), frame->height(), frame->pitch());
    std::string err;
    if (!writeFileAtomic(unquote(a[0]), bytes.data(), bytes.size(), &err)) {
      error = err;
      return false;
    }
  } else if (c.name == "expect-text") {
    SceneObject* o = resolve(unquote(a[0]), error);
    if (!o) return false;
    // The text may belong to an object below the target, so the message on a mismatch gives the
    // path of the object that holds it.
    Text* t = o->getComponentInChildren<Text>();
    if (!t) {
      error = o->path() + " has no text element";
      return false;
    }
    if (t->text() != unquote(a[1])) {
      error = "expected \"" + unquote(a[1]) + "\" at " + t->object().path() + ", found \"" + t->text() + "\"";
      return false;
    }
  } else if (c.name == "expect-active") {
    SceneObject* o = resolve(unquote(a[0]), error);
    if (!o) return false;
    bool want = a[1] == "true";
    if (o->activeInHierarchy() != want) {
      error = o->path() + (want ? " is inactive" : " is active");
      return false;
    }
  } else if (c.name == "expect-log") {
    // The search covers every line collected so far and uses none up, so a line logged long before
    // this command also satisfies it.
    std::string needle = unquote(a[0]);
    for (auto& l : log_)
      if (l.find(needle) != std::string::npos) return true;
    error = "no log line contains \"" + needle + "\"";
    return false;
  } else if (c.name == "quit") {
    // Only sets the flag; run sees it before the next command, and the commands left over do not
    // count as failed.
    quit_ = true;
  }
  return true;
}

int ScriptRunner::run(const std::vector<ScriptCommand>& commands) {
  int failed = 0;
  // A script's frames and waits are counted as the frames come: the loop does not rest under it.
  struct NoRest {
    // Puts the earlier setting back however run is left. It must be built before rest is switched
    // off, as it stores the value found at that moment.
    Engine& e;
    bool was;
    ~NoRest() { e.setRestAllowed(was); }
  } noRest{engine_, engine_.restAllowed()};
  engine_.setRestAllowed(false);
  for (auto& c : commands) {
    if (quit_ || engine_.quitRequested()) break;
    std::string error;
    // A failed command does not end the script: the rest still run, and each failure adds one to
    // the result.
    if (!execute(c, error)) {
      ++failed;
      // The error may quote the script's words or the scene's texts: control bytes written out.
      std::string msg = log::printable("script line " + std::to_string(c.line) + ": " + c.name + ": " + error);
      failures_.push_back(msg);
      std::fprintf(stderr, "%s\n", msg.c_str());
    }
  }
  return failed;
}

}  // namespace platform
