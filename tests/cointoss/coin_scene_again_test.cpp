// The coin toss left and entered again: the bodies of the scene left are out of the world and
// freed (the address sanitizer's leak check sees the rest), the new visit has exactly its own, and
// a coin thrown on a later visit flies as on the first.
#include <gtest/gtest.h>

#include "cointoss/obj_coin.h"
#include "platform/core/rigid_body.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

TEST(CoinTossAgain, LeavingAndEnteringKeepsOneSetOfBodies) {
  TestApp app;
  std::size_t first = 0;
  platform::Vec3 thrown[3];
  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE(visit);
    ASSERT_TRUE(app.load("cointoss"));
    app.frames(3, 0.02f);
    const std::size_t bodies = app.engine().physics().bodyCount();
    if (visit == 0) first = bodies;
    ASSERT_GT(first, 1u) << "the coin and the court at least";
    EXPECT_EQ(bodies, first);
    // The coin, thrown, flies in this visit's world.
    auto* coin = app.engine().findComponent<app::ObjCoin>();
    ASSERT_NE(coin, nullptr);
    coin->Ready();
    coin->Throw(100);
    app.frame(0.02f);  // one fixed step
    thrown[visit] = coin->rig->velocity();
    EXPECT_GT(thrown[visit].z, 1.0f);
    ASSERT_TRUE(app.load("select"));
    app.frames(2, 0.02f);
    EXPECT_EQ(app.engine().physics().bodyCount(), 0u) << "the hub has no bodies; the coin toss's are gone";
  }
  for (int visit = 1; visit < 3; ++visit) {
    EXPECT_FLOAT_EQ(thrown[visit].y, thrown[0].y) << "visit " << visit << " throws as the first one";
    EXPECT_FLOAT_EQ(thrown[visit].z, thrown[0].z) << "visit " << visit << " throws as the first one";
  }
}

}  // namespace
