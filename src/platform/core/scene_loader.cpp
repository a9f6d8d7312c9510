// Scene files: assets/scenes/<name>.json, validated in full before the current scene is replaced.
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/io/json.h"
#include "platform/base/log.h"
#include "platform/core/render.h"

namespace platform {

using nlohmann::json;

namespace {

// Turns a scene's JSON text into a tree of objects with components, then swaps it in for the
// running scene. Engine::loadSceneNow reads the file, takes a document parsed ahead or parses it
// anew, and hands it to a SceneLoader, which reads sprites first, then objects, and last runs the
// bindings that join buttons and scripts to other objects. Errors on the way are thrown as
// exceptions, LoadError for those found here, and caught in loadSceneNow before the engine's scene
// is touched. After that point the old roots go, the new ones move in, and their components are
// awoken.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A load error is one log line: names and texts quoted from the file are cut to this.
constexpr std::size_t kMaxLoadErrorChars = 400;

// Takes [r, g, b], [r, g, b, a] or "#rrggbb". Array values are used as they stand, neither divided
// nor clamped, and a missing fourth one means opaque; the hex form is divided by 255 and is always
// opaque. Text of another length, such as "#fff", is an error.
Color parseColor(const json& j, const std::string& where) {
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    for (auto& v : j)
      if (!v.is_number()) throw LoadError(where + ": a colour is three or four numbers");
    return Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (s.size() == 7 && s[0] == '#') {
      // The hex digits up to the first that is not one (none: black); without a string stream,
      // which costs ten times as much, and a screen has a couple of hundred colours.
      unsigned v = 0;
      // from_chars leaves v alone when the first character is no hex digit, so v must start at 0.
      // "#12zz00" stops after two digits with v = 18, which ends up in blue, not in red.
      std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
      // "#ff8000" gives v = 0xff8000: the top byte is 255, the middle one 128 and the low one 0,
      // so the colour is 1, 0.502, 0.
      return Color{float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, 1};
    }
  }
  throw LoadError(where + ": bad colour " + describeJson(j));
}

// Just def.z is ever used: x and y have to be given. A scale of [2, 3] with the default {1, 1, 1}
// becomes {2, 3, 1}.
Vec3 parseVec3(const json& j, const Vec3& def, const std::string& where) {
  if (!j.is_array() || j.size() < 2 || j.size() > 3) throw LoadError(where + ": expected [x, y] or [x, y, z]");
  for (auto& v : j)
    if (!v.is_number()) throw LoadError(where + ": expected numbers");
  return {j[0].get<float>(), j[1].get<float>(), j.size() == 3 ? j[2].get<float>() : def.z};
}

// The default stands in for an absent key alone; a key that is there with another type, null
// included, is an error. The contains test must come first, because operator[] on a const json may
// not be asked for a missing key. num and flag follow the same rules.
std::string str(const json& j, const char* key, const std::string& def, const std::string& where) {
  if (!j.contains(key)) return def;
  if (!j[key].is_string()) throw LoadError(where + ": \"" + key + "\" must be text");
  return j[key].get<std::string>();
}
// Whole and fractional JSON numbers both pass; "5" in quotes does not.
float num(const json& j, const char* key, float def, const std::string& where) {
  if (!j.contains(key)) return def;
  if (!j[key].is_number()) throw LoadError(where + ": \"" + key + "\" must be a number");
  return j[key].get<float>();
}
// Strictly true or false: 0 and 1 are refused.
bool flag(const json& j, const char* key, bool def, const std::string& where) {
  if (!j.contains(key)) return def;
  if (!j[key].is_boolean()) throw LoadError(where + ": \"" + key + "\" must be true or false");
  return j[key].get<bool>();
}

// "outline": {"color": colour, "width": design units}
Outline parseOutline(const json& j, const std::string& where) {
  // Checked before anything else so that a bare colour or a number gets this hint about the form,
  // and so that items() below walks named fields.
  if (!j.is_object()) throw LoadError(where + ": \"outline\" is {\"color\": ..., \"width\": ...}");
  for (auto& [key, v] : j.items())
    if (key != "color" && key != "width") throw LoadError(where + ": outline: unknown field \"" + key + "\"");
  Outline o;
  if (j.contains("color")) o.color = parseColor(j["color"], where + ": outline");
  // Without a "width" the outline is 2 units wide; 0 and 64 are both still allowed.
  o.width = num(j, "width", 2, where + ": outline");
  if (o.width < 0 || o.width > 64) throw LoadError(where + ": outline: the width is 0 to 64 units");
  return o;
}

// Serves both a scene's own "sprites" and the shared table in Engine::sprite; `where` tells the
// two apart in error messages. The caller owns the result.
std::unique_ptr<Sprite> parseSprite(const std::string& name, const json& j, const std::filesystem::path& assets,
                                    const std::string& where) {
  auto s = std::make_unique<Sprite>();
  s->name = name;
  // A "file" field makes "file" the default shape, so pictures need no "shape". A shape that is
  // written out wins: with "shape": "circle" the "file" field is not read at all.
  std::string shape = str(j, "shape", j.contains("file") ? "file" : "rect", where);
  if (shape == "rect") s->shape = Sprite::Shape::Rect;
  else if (shape == "rounded") s->shape = Sprite::Shape::Rounded;
  else if (shape == "circle") s->shape = Sprite::Shape::Circle;
  else if (shape == "ring") s->shape = Sprite::Shape::Ring;
  else if (shape == "halfring") s->shape = Sprite::Shape::HalfRing;
  else if (shape == "file") s->shape = Sprite::Shape::File;
  else throw LoadError(where + ": unknown sprite shape \"" + shape + "\"");
  s->radius = num(j, "radius", 0, where);
  s->thickness = num(j, "thickness", 0, where);
  // Absent colours leave the values a new Sprite starts with.
  if (j.contains("fill")) s->fill = parseColor(j["fill"], where);
  if (j.contains("border")) s->border = parseColor(j["border"], where);
  s->pixelsPerUnit = num(j, "pixelsPerUnit", 100, where);
  if (s->shape == Sprite::Shape::File) {
    s->file = str(j, "file", "", where);
    auto path = assets / "images" / s->file;
    std::error_code ec;
    // An empty name needs its own test, since the path would then be the images folder itself,
    // which can exist. The error_code form of exists reports trouble as false instead of throwing.
    if (s->file.empty() || !std::filesystem::exists(path, ec))
      throw LoadError(where + ": missing picture " + path.string());
    // A file that exists may still fail to load as a picture; a null result ends the load here
    // rather than leaving a File sprite without its picture.
    s->picture = Texture::loadKept(path.string());
    if (!s->picture) throw LoadError(where + ": cannot read picture " + path.string());
  }
  return s;
}

}  // namespace

// Works in two phases, as references may point to objects further down the file. build and
// addComponent create the whole tree and queue what needs other objects in bindings_; load then
// runs the queue. One instance serves one document: load first, takeSprites after it.
class SceneLoader {
 public:
  SceneLoader(Engine& e, std::string file) : e_(e), file_(std::move(file)) {}

  std::vector<std::unique_ptr<SceneObject>> load(const json& doc) {
    if (!doc.is_object()) throw LoadError(file_ + ": the file must hold one JSON object");
    if (doc.contains("sprites")) {
      // Sprites come before objects because components look them up by name, through findSprite,
      // while they are being built.
      if (!doc["sprites"].is_object()) throw LoadError(file_ + ": \"sprites\" must be an object");
      for (auto& [name, sj] : doc["sprites"].items())
        sprites_[name] = parseSprite(name, sj, e_.config().assetDir, file_ + ": sprite " + name);
    }
    if (!doc.contains("objects") || !doc["objects"].is_array()) throw LoadError(file_ + ": no \"objects\" list");
    std::vector<std::unique_ptr<SceneObject>> roots;
    for (auto& oj : doc["objects"]) roots.push_back(build(oj, nullptr));
    // Points at a local, so resolve works just while the bindings below run, before load returns.
    roots_ = &roots;
    // Run in the order they were queued: an object's own components before those of its children.
    // The first one that throws ends the load, and the unfinished tree is freed as `roots`
    // unwinds.
    for (auto& b : bindings_) b();
    return roots;
  }
  // Components already hold raw pointers to these sprites. Moving the map hands over its
  // unique_ptrs without moving the Sprites, so the pointers stay good as long as the new owner
  // keeps the map.
  std::map<std::string, std::unique_ptr<Sprite>> takeSprites() { return std::move(sprites_); }

 private:
  // The document's own sprites are tried first, so one of them hides an engine sprite of the same
  // name. The pointer is borrowed; the table it came from keeps ownership.
  Sprite* findSprite(const std::string& name, const std::string& where) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return it->second.get();
    if (Sprite* s = e_.sprite(name)) return s;
    throw LoadError(where + ": unknown sprite \"" + name + "\"");
  }

  // Finds an object by the names from a root downwards, such as "Menu/Panel/Play". The search
  // starts at the roots of the tree being loaded, so a path cannot reach objects of the scene
  // still running. Never returns null: a path that leads nowhere throws.
  SceneObject* resolve(const std::string& path, const std::string& where) {
    // Split at '/' (as getline would: "a//b" has an empty part, a '/' at the end adds none).
    std::vector<std::string> parts;
    for (std::size_t from = 0; from < path.size();) {
      // find gives npos when no slash is left, and min turns that into the end of the text. For
      // "a/b/" the parts are "a" (from 0) and "b" (from 2); from is then 4, the length, and the
      // loop ends.
      const std::size_t slash = std::min(path.find('/', from), path.size());
      parts.push_back(path.substr(from, slash - from));
      from = slash + 1;
    }
    if (parts.empty()) throw LoadError(where + ": empty object path");
    SceneObject* cur = nullptr;
    // Among roots that share a name, the first in the document wins.
    for (auto& r : *roots_)
      if (r->name() == parts[0]) {
        cur = r.get();
        break;
      }
    // Stops at the first part that has no match, so findChild is not called through a null
    // pointer.
    for (std::size_t i = 1; cur && i < parts.size(); ++i) cur = cur->findChild(parts[i]);
    if (!cur) throw LoadError(where + ": no object at path \"" + path + "\"");
    return cur;
  }

  // Recursive, and so are path() and the tree walks after it: the depth is bounded because
  // parseJson refuses documents nested deeper than kMaxJsonDepth, and each level of children takes
  // two levels of JSON.
  std::unique_ptr<SceneObject> build(const json& oj, SceneObject* parent) {
    // The nameless object cannot be named in the message, so its parent's path shows where to
    // look.
    if (!oj.is_object() || !oj.contains("name") || !oj["name"].is_string())
      throw LoadError(file_ + ": " + (parent ? parent->path() + ": " : "") + "an object without a name");
    auto obj = std::make_unique<SceneObject>(e_, oj["name"].get<std::string>());
    // Set before path() is called, so that `where` holds the full path from the root and not just
    // this object's name.
    obj->parent_ = parent;
    std::string where = file_ + ": " + obj->path();
    for (auto& [key, v] : oj.items()) {
      static const std::set<std::string> known{"name", "active", "position", "rotation", "scale", "size", "components", "children"};
      // Unknown fields are refused rather than skipped, so a misspelt "postion" fails the load
      // instead of leaving the object at its default place.
      if (!known.count(key)) throw LoadError(where + ": unknown field \"" + key + "\"");
    }
    obj->active_ = flag(oj, "active", true, where);
    if (oj.contains("position")) obj->position_ = parseVec3(oj["position"], {0, 0, 0}, where + ": position");
    if (oj.contains("rotation")) {
      obj->rotation_ = parseVec3(oj["rotation"], {0, 0, 0}, where + ": rotation");
      // The quaternion is a second form of the same rotation; whoever sets rotation_ directly, as
      // here, has to renew it as well.
      obj->quat_ = eulerToQuat(obj->rotation_);
    }
    if (oj.contains("scale")) obj->scale_ = parseVec3(oj["scale"], {1, 1, 1}, where + ": scale");
    if (oj.contains("size")) {
      Vec3 s = parseVec3(oj["size"], {0, 0, 0}, where + ": size");
      obj->size_ = {s.x, s.y};
    }
    if (oj.contains("components")) {
      if (!oj["components"].is_array()) throw LoadError(where + ": \"components\" must be a list");
      // Components are added before the children are built, which puts a parent's bindings ahead
      // of its children's in the queue.
      for (auto& cj : oj["components"]) addComponent(*obj, cj, where);
    }
    if (oj.contains("children")) {
      if (!oj["children"].is_array()) throw LoadError(where + ": \"children\" must be a list");
      for (auto& ch : oj["children"]) {
        // The child keeps a raw pointer to its parent. That holds although `obj` is moved on
        // return, because the SceneObject itself stays where it was allocated.
        auto child = build(ch, obj.get());
        obj->children_.push_back(std::move(child));
      }
    }
    return obj;
  }

  // Adds one component by its "type" and fills it from the JSON. Plain values are read at once; a
  // Button's target and a Script's references wait in bindings_, since the objects they name may
  // not exist yet. The raw component pointers kept there are good because the object owns the
  // components until the bindings have run.
  void addComponent(SceneObject& obj, const json& cj, const std::string& where0) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
      throw LoadError(where0 + ": a component without a type");
    std::string type = cj["type"].get<std::string>();
    std::string where = where0 + ": " + type;
    if (type == "Canvas") {
      // Numbers are read as float and cut towards zero: 1.9 becomes 1.
      obj.addComponent<Canvas>()->sortOrder = int(num(cj, "sortOrder", 0, where));
    } else if (type == "Image") {
      auto* img = obj.addComponent<Image>();
      if (cj.contains("sprite")) img->setSprite(findSprite(str(cj, "sprite", "", where), where));
      if (cj.contains("color")) img->setColor(parseColor(cj["color"], where));
      img->fillScreen = flag(cj, "fillScreen", false, where);
      // Must follow the fillScreen line, whose value sets the default here: a screen-filling image
      // takes no raycasts unless "raycast" says so, while other images do.
      img->raycastTarget = flag(cj, "raycast", !img->fillScreen, where);
      if (cj.contains("outline")) img->outline = parseOutline(cj["outline"], where);
    } else if (type == "Text") {
      auto* t = obj.addComponent<Text>();
      t->setText(str(cj, "text", "", where));
      t->font = str(cj, "font", "regular", where);
      t->fontSize = num(cj, "fontSize", 40, where);
      if (cj.contains("color")) t->setColor(parseColor(cj["color"], where));
      std::string a = str(cj, "align", "center", where);
      if (a == "left") t->align = Text::Align::Left;
      else if (a == "right") t->align = Text::Align::Right;
      else if (a == "center") t->align = Text::Align::Center;
      else throw LoadError(where + ": unknown alignment \"" + a + "\"");
      t->raycastTarget = flag(cj, "raycast", true, where);
      if (cj.contains("outline")) t->outline = parseOutline(cj["outline"], where);
    } else if (type == "RawImage") {
      auto* r = obj.addComponent<RawImage>();
      if (cj.contains("color")) r->setColor(parseColor(cj["color"], where));
      r->raycastTarget = flag(cj, "raycast", true, where);
    } else if (type == "Button") {
      auto* b = obj.addComponent<Button>();
      b->handler = str(cj, "handler", "", where);
      std::string target = str(cj, "target", "", where);
      // Absent and empty fields are alike here, and both are caught now, before anything is
      // queued. Whether the target really has the handler can be told just in the binding.
      if (b->handler.empty() || target.empty()) throw LoadError(where + ": a button needs \"handler\" and \"target\"");
      // A button without "arg" passes itself, so its handler has to be one that takes an object.
      json arg = cj.contains("arg") ? cj["arg"] : json("self");
      // target, arg and where are copied, since the lambda runs after this call and its locals are
      // gone.
      bindings_.push_back([this, b, target, arg, where] {
        SceneObject* t = resolve(target, where + ": target");
        Behaviour* beh = nullptr;
        // The loop does not stop at a match: if several behaviours on the target have this
        // handler, the last one is taken.
        for (auto& c : t->components())
          if (auto* bb = dynamic_cast<Behaviour*>(c.get()); bb && bb->hasHandler(b->handler)) beh = bb;
        if (!beh) throw LoadError(where + ": no handler \"" + b->handler + "\" on " + target);
        b->targetComponent = beh->id();
        const Behaviour::Handler* h = beh->findHandler(b->handler);
        // The handler's variant tells which argument it accepts. Each branch below checks the JSON
        // against it, so a mismatch shows up at load and not when the button is pressed.
        bool takesObject = std::holds_alternative<std::function<void(SceneObject*)>>(*h);
        bool takesBool = std::holds_alternative<std::function<void(bool)>>(*h);
        if (arg.is_boolean()) {
          if (!takesBool) throw LoadError(where + ": handler \"" + b->handler + "\" does not take true/false");
          b->argKind = Button::ArgKind::Bool;
          b->argBool = arg.get<bool>();
        } else if (arg.is_string() && arg.get<std::string>() == "self") {
          if (!takesObject) throw LoadError(where + ": handler \"" + b->handler + "\" does not take an object");
          b->argKind = Button::ArgKind::Self;
        } else if (arg.is_string() && arg.get<std::string>() == "none") {
          // "none" fits just the handlers that take neither an object nor a bool.
          if (takesObject || takesBool)
            throw LoadError(where + ": handler \"" + b->handler + "\" needs an argument");
          b->argKind = Button::ArgKind::None;
        } else if (arg.is_object() && arg.contains("object") && arg["object"].is_string()) {
          if (!takesObject) throw LoadError(where + ": handler \"" + b->handler + "\" does not take an object");
          b->argKind = Button::ArgKind::Object;
          // This path also starts at the scene's roots, not at the button. The object is kept by
          // id, as the target component is.
          b->argObject = resolve(arg["object"].get<std::string>(), where + ": arg")->id();
        } else {
          throw LoadError(where + ": bad button argument " + describeJson(arg));
        }
      });
    } else if (type == "Camera") {
      auto* c = obj.addComponent<Camera>();
      c->orthographic = flag(cj, "orthographic", true, where);
      c->orthographicSize = num(cj, "size", 5, where);
      c->fieldOfView = num(cj, "fov", 60, where);
      c->nearClip = num(cj, "near", 0.1f, where);
      c->farClip = num(cj, "far", 1000, where);
      c->depth = int(num(cj, "depth", 0, where));
      c->clear = flag(cj, "clear", true, where);
      if (cj.contains("clearColor")) c->clearColor = parseColor(cj["clearColor"], where);
      if (cj.contains("viewport")) {
        auto& v = cj["viewport"];
        if (!v.is_array() || v.size() != 4) throw LoadError(where + ": viewport is [x, y, w, h]");
        c->viewport = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
      }
    } else if (type == "SpriteRenderer") {
      auto* s = obj.addComponent<SpriteRenderer>();
      if (cj.contains("sprite")) s->setSprite(findSprite(str(cj, "sprite", "", where), where));
      if (cj.contains("color")) s->setColor(parseColor(cj["color"], where));
      if (cj.contains("worldSize")) {
        // Two numbers are enough: the third, if given, is read and then dropped.
        Vec3 v = parseVec3(cj["worldSize"], {1, 1, 0}, where);
        s->worldSize = {v.x, v.y};
      }
      s->sortingOrder = int(num(cj, "order", 0, where));
    } else if (type == "MeshRenderer") {
      auto* m = obj.addComponent<MeshRenderer>();
      std::string mesh = str(cj, "mesh", "", where);
      if (mesh == "cylinder")
        m->mesh = Mesh::cylinder(num(cj, "radius", 0.5f, where), num(cj, "height", 0.1f, where),
                                 int(num(cj, "segments", 48, where)));
      else if (mesh == "quad")
        m->mesh = Mesh::quad(num(cj, "width", 1, where), num(cj, "depth", 1, where));
      else
        throw LoadError(where + ": unknown mesh \"" + mesh + "\"");
      m->order = int(num(cj, "order", 0, where));
      if (cj.contains("parts")) {
        auto& parts = cj["parts"];
        // The mesh has to be built by now, as its own part count is the limit. A shorter list is
        // fine: the parts after it stay as the mesh made them.
        if (!parts.is_array() || parts.size() > m->mesh.parts.size()) throw LoadError(where + ": bad \"parts\"");
        for (std::size_t i = 0; i < parts.size(); ++i) {
          if (parts[i].contains("color")) m->mesh.parts[i].color = parseColor(parts[i]["color"], where);
          // Written for each listed part, so leaving "themed" out sets it to false, whereas an
          // absent "color" or "texture" leaves the part's value alone.
          m->mesh.parts[i].themed = flag(parts[i], "themed", false, where);
          if (parts[i].contains("texture")) {
            auto path = e_.config().assetDir / "images" / str(parts[i], "texture", "", where);
            m->mesh.parts[i].texture = Texture::loadKept(path.string());
            if (!m->mesh.parts[i].texture) throw LoadError(where + ": missing picture " + path.string());
          }
        }
      }
    } else if (type == "RigidBody") {
      auto* r = obj.addComponent<RigidBody>();
      std::string shape = str(cj, "shape", "box", where);
      if (shape == "box") r->shape = RigidBody::Shape::Box;
      else if (shape == "cylinder") r->shape = RigidBody::Shape::Cylinder;
      else if (shape == "plane") r->shape = RigidBody::Shape::Plane;
      else throw LoadError(where + ": unknown shape \"" + shape + "\"");
      // Missing depth becomes 0.5: [1, 2] gives {1, 2, 0.5}.
      if (cj.contains("halfExtents")) r->halfExtents = parseVec3(cj["halfExtents"], {0.5f, 0.5f, 0.5f}, where);
      r->mass = num(cj, "mass", 1, where);
      r->friction = num(cj, "friction", 0.5f, where);
      r->rollingFriction = num(cj, "rollingFriction", 0, where);
      r->restitution = num(cj, "restitution", 0, where);
      r->linearDamping = num(cj, "linearDamping", 0, where);
      r->angularDamping = num(cj, "angularDamping", 0, where);
      r->deactivationTime = num(cj, "deactivationTime", 2, where);
    } else if (type == "AudioSource") {
      obj.addComponent<AudioSource>();
    } else if (type == "Script") {
      std::string cls = str(cj, "class", "", where);
      auto b = e_.registry().create(cls);
      if (!b) throw LoadError(where + ": unknown controller \"" + cls + "\"");
      // Taken before the move below, after which `b` is empty; the object owns the behaviour from
      // then on.
      Behaviour* raw = b.get();
      obj.attach(std::move(b));
      json refs = cj.contains("refs") ? cj["refs"] : json::object();
      if (!refs.is_object()) throw LoadError(where + ": \"refs\" must be an object");
      std::string w = where + " " + cls;
      // Names the class does not have are refused straight away; names it has but the file leaves
      // out are found in the binding, which walks the class's own slots.
      for (auto& [key, v] : refs.items())
        if (!raw->findRef(key)) throw LoadError(w + ": unknown reference \"" + key + "\"");
      // `refs` is a copy made for this lambda, so the binding does not depend on the component's
      // JSON.
      bindings_.push_back([this, raw, refs, w] {
        for (const RefSlot& slot : raw->refs()) {
          if (!refs.contains(slot.name)) throw LoadError(w + ": reference \"" + slot.name + "\" is not set");
          const json& v = refs[slot.name];
          // Binds one path to one place of a slot. The label carries the index just for list
          // slots: "targets[2]" for the third entry, plain "targets" for a single one.
          auto bindOne = [&](int index, const json& pj) {
            std::string label = w + ": " + slot.name;
            if (slot.count) {
              label += '[';
              label += std::to_string(index);
              label += ']';
            }
            if (!pj.is_string()) throw LoadError(label + ": expected a path");
            std::string p = pj.get<std::string>();
            if (slot.kind == "sprite") {
              if (p.empty() || p[0] != '@') throw LoadError(label + ": a sprite is written \"@name\"");
              // "@coin" looks up the sprite "coin". Sprites are not scene objects, so this returns
              // before resolve.
              slot.bind(index, nullptr, findSprite(p.substr(1), label));
              return;
            }
            SceneObject* o = resolve(p, label);
            // bind answers false when the object lacks the component kind the slot asks for.
            if (!slot.bind(index, o, nullptr))
              throw LoadError(label + ": \"" + p + "\" has no " + slot.kind + " component");
          };
          if (slot.count == 0) {
            bindOne(0, v);
          } else {
            // A count of 0 marks a single reference; any other count needs a list of exactly that
            // length, so 2 or 4 paths for a count of 3 are an error.
            if (!v.is_array() || int(v.size()) != slot.count)
              throw LoadError(w + ": " + slot.name + " needs a list of " + std::to_string(slot.count) + " paths");
            for (int i = 0; i < slot.count; ++i) bindOne(i, v[std::size_t(i)]);
          }
        }
      });
    } else {
      throw LoadError(where + ": unknown component type");
    }
  }

  Engine& e_;
  std::string file_;
  // Owned here until takeSprites; if the load fails first, they go with the loader.
  std::map<std::string, std::unique_ptr<Sprite>> sprites_;
  std::vector<std::function<void()>> bindings_;
  // Borrowed from load, which sets it just before the bindings; resolve must not be called
  // earlier.
  std::vector<std::unique_ptr<SceneObject>>* roots_ = nullptr;
};

// Looks in the scene's sprites, then in the shared ones, which are read from sprites.json the
// first time a name is not found in the scene. Returns null for an unknown name, and the caller
// must not delete the result.
Sprite* Engine::sprite(const std::string& name) {
  if (auto it = sceneSprites_.find(name); it != sceneSprites_.end()) return it->second.get();
  if (sprites_.empty()) {
    // The shared sprites, read once.
    auto file = config_.assetDir / "sprites.json";
    std::string text, problem;
    FileReadStatus status = readTextFile(file, kMaxSceneFileBytes, text, problem);
    // A missing file is not logged: it just leaves the shared table without sprites.
    if (status == FileReadStatus::Failed) log::error("sprites.json: the file " + problem);
    if (status == FileReadStatus::Ok) {
      JsonReadResult doc = parseJson(text);
      try {
        if (!doc.ok) throw LoadError("malformed JSON: " + doc.error);
        // An entry that fails ends the loop, but those stored before it stay usable.
        for (auto& [n, sj] : doc.value.items()) sprites_[n] = parseSprite(n, sj, config_.assetDir, "sprites.json: " + n);
      } catch (const std::exception& ex) {
        log::error("sprites.json: " + printableText(ex.what(), kMaxLoadErrorChars));
      }
    }
    // An empty table means "not read yet" above. This filler entry keeps a missing or broken file
    // from being read and logged again at each lookup.
    if (sprites_.empty()) sprites_["__none"] = std::make_unique<Sprite>();
  }
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : it->second.get();
}

void Engine::prefetchScene(const std::string& name) {
  // The read is put off to a frame that draws nothing when the compositor's policy has a budget
  // for drawing in parts; otherwise it happens during this call.
  prefetch_.request(name, compositor_.policy().drawInPartsBudgetMs.has_value());
}

std::string Engine::prefetchedScene() const { return prefetch_.held(); }

void Engine::warmPrefetchedPictures() { prefetch_.warmPictures(config_.assetDir / "images"); }

// Returns false with the running scene as it was, the reason logged and, if `error` is not null,
// copied there. Everything that can reject the file happens inside the try; the replacing starts
// after it.
bool Engine::loadSceneNow(const std::string& name, std::string* error) {
  std::string rel = "scenes/" + name + ".json";
  auto file = config_.assetDir / rel;
  // Has to come before takeParsed, which looks just at what this call sets aside.
  prefetch_.beginLoad();
  std::vector<std::unique_ptr<SceneObject>> staged;
  std::map<std::string, std::unique_ptr<Sprite>> stagedSprites;
  try {
    std::string text, problem;
    // The file is read even if a parsed document is waiting, because its text is what shows
    // whether that document is still current.
    switch (readTextFile(file, kMaxSceneFileBytes, text, problem)) {
      case FileReadStatus::Missing:
        throw LoadError(rel + ": no such scene file (" + file.string() + ")");
      case FileReadStatus::Failed:
        throw LoadError(rel + ": the scene file " + problem + " (" + file.string() + ")");
      case FileReadStatus::Ok:
        break;
    }
    JsonReadResult doc;
    // Succeeds just when name and text both match the earlier read; a file edited in between is
    // parsed afresh.
    if (prefetch_.takeParsed(name, text, doc.value)) {
      doc.ok = true;
    } else {
      doc = parseJson(text);
    }
    if (!doc.ok) throw LoadError(rel + ": malformed JSON: " + doc.error);
    SceneLoader loader(*this, rel);
    staged = loader.load(doc.value);
    stagedSprites = loader.takeSprites();
  } catch (const std::exception& ex) {
    for (auto& o : staged) o->markDestroyed();
    staged.clear();
    std::string msg = "scene load failed: " + printableText(ex.what(), kMaxLoadErrorChars);
    log::error(msg);
    if (error) *error = msg;
    return false;
  }
  // Replace the scene: everything not kept across loads goes, a text field being typed in too.
  input_.endTextEntry();
  // keepOnLoad_ is asked of roots alone: a kept root stays with its whole subtree, and the flag on
  // a child does not save it from a root that goes.
  for (auto& r : roots_)
    if (!r->keepOnLoad_) r->markDestroyed();
  std::erase_if(roots_, [](const std::unique_ptr<SceneObject>& r) { return r->destroyed(); });
  deleteDestroyed();
  dispatch_.forgetPresses();
  // The names a screen gave its controls went with it.
  accessibleName = nullptr;
  // Done after the old roots are erased, since it frees the previous scene's sprites and
  // components refer to sprites by raw pointer.
  sceneSprites_ = std::move(stagedSprites);
  std::vector<SceneObject*> added;
  for (auto& o : staged) {
    // Remembers the new roots apart from roots_, which also holds the kept ones and may grow while
    // components awake.
    added.push_back(o.get());
    roots_.push_back(std::move(o));
  }
  sceneName_ = name;
  ++sceneLoads_;
  // Reset before the awakes, so that a new component can turn it on for its scene.
  input_.setBackLeavesApp(false);
  // Awake every new component, in tree order.
  std::function<void(SceneObject&)> wake = [&](SceneObject& o) {
    // Goes by index and asks for the size each time, as awake may add components to this very
    // list; those are then reached by the same loop. awoken_ is set before the call, so no
    // component awakes twice.
    for (std::size_t i = 0; i < o.components().size(); ++i) {
      Component* c = o.components()[i].get();
      if (c->destroyed_ || c->awoken_) continue;
      c->awoken_ = true;
      c->awake();
    }
    for (std::size_t i = 0; i < o.children().size(); ++i) wake(*o.children()[i]);
  };
  // An awake may have destroyed a root that comes later in the list; such a root is passed over.
  for (SceneObject* o : added)
    if (!o->destroyed()) wake(*o);
  // Clears away what the awakes destroyed, once no loop is walking the tree.
  if (anyDestroyed_) deleteDestroyed();
  markDirty();
  return true;
}

// Carries out a load asked for earlier, if there is one. The request is cleared before loading, so
// a new one made by an awoken component is not wiped out afterwards.
void Engine::applyPendingLoad() {
  if (!pendingScene_) return;
  std::string name = *pendingScene_;
  pendingScene_.reset();
  std::string error;
  if (loadSceneNow(name, &error)) return;
  lastLoadError_ = error;
  // The scene that asked stays: its components hear of it, so a screen that began to leave takes
  // its controls back.
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  // A callback may destroy other components, so each is checked again right before its turn. Those
  // not started yet are not told.
  for (Component* c : *live)
    if (!c->destroyed_ && c->started_ && stillLive(*c, version)) c->onSceneLoadFailed(name);
}

}  // namespace platform
