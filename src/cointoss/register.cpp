/*
 * Registers the three coin toss behaviours with the scene registry under their own class names.
 */
#include "app/registry.h"
#include "cointoss/coin_toss.h"
#include "cointoss/finger.h"
#include "cointoss/obj_coin.h"

namespace app {

void registerCoinToss(platform::SceneRegistry& registry) {
  registry.add<CoinToss>("CoinToss");
  registry.add<ObjCoin>("ObjCoin");
  registry.add<Finger>("Finger");
}

}  // namespace app
