// The holder of an object never destroyed: made once where it is defined,
// and its holder trivially destructible, so that no exit function is
// registered for it.
#include <gtest/gtest.h>

#include <type_traits>

#include "system/NeverDestroyed.h"

namespace {

int g_nMade = 0;
int g_nDestroyed = 0;

struct CCounted {
    CCounted() { ++g_nMade; }
    virtual ~CCounted() { ++g_nDestroyed; }
    int m_nValue = 7;
};

static_assert(std::is_trivially_destructible_v<CNeverDestroyed<CCounted>>);

TEST(NeverDestroyedTest, MadeOnceAndNeverDestroyed) {
    {
        CNeverDestroyed<CCounted> held;
        EXPECT_EQ(held.Get().m_nValue, 7);
        EXPECT_EQ(&held.Get(), &held.Get());
    }
    EXPECT_EQ(g_nMade, 1);
    EXPECT_EQ(g_nDestroyed, 0);
}

}  // namespace
