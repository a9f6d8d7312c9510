#pragma once
// The table of controllers the scene files may name, one registration function per subsystem.
#include "platform/core/engine.h"

namespace app {

void registerControllers(platform::SceneRegistry& registry);

void registerDemo(platform::SceneRegistry& registry);        // the engine's own demo scene
void registerUtil(platform::SceneRegistry& registry);        // Aspect, DebugLog
void registerNavigation(platform::SceneRegistry& registry);  // FadeManager, Select, Signature
void registerSettings(platform::SceneRegistry& registry);    // Menu
void registerScoreboard(platform::SceneRegistry& registry);  // Main
void registerCoinToss(platform::SceneRegistry& registry);    // CoinToss, ObjCoin, Finger
void registerPosition(platform::SceneRegistry& registry);    // Position
void registerHistory(platform::SceneRegistry& registry);     // History, Report

}  // namespace app
