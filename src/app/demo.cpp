// The engine's own demo scene: texts, images and buttons, a tween and a routine. It shows that the
// engine works without any screen of the app, and serves the engine's end-to-end test.
#include "app/registry.h"
#include "platform/base/log.h"

namespace app {
namespace {

class Demo : public platform::Behaviour {
 public:
  Demo() {
    ref("txtCount", txtCount);
    ref("objBox", objBox);
    handle("PushCount", &Demo::PushCount);
    handle("Shrunk", &Demo::Shrunk);
  }
  void start() override {
    engine().tweens().valueTo(object(), 0.3f, 1.0f, 0.5f, true, [this](float v) {
      objBox->getComponent<platform::Image>()->setColor({0.2f, 0.6f, 1.0f, v});
    });
    engine().startRoutine(object(), platform::makeRoutine([this, frames = 0]() mutable {
      if (++frames < 10) return platform::Routine::Resume::NextFrame;
      platform::log::info("demo: routine ran 10 frames");
      return platform::Routine::Resume::Done;
    }));
  }
  void PushCount(platform::SceneObject* obj) {
    ++count;
    txtCount->setText(std::to_string(count));
    obj->setLocalScale({0.7f, 0.7f, 1});
    engine().tweens().scaleTo(*obj, 1, 1, 0.2f, "Shrunk", &object());
  }
  void Shrunk() { platform::log::info("demo: press feedback ended"); }

 private:
  platform::Text* txtCount = nullptr;
  platform::SceneObject* objBox = nullptr;
  int count = 0;
};

}  // namespace

void registerDemo(platform::SceneRegistry& registry) { registry.add<Demo>("Demo"); }

}  // namespace app
