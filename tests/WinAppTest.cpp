// The framework's main routine over the fake system: the process prepared
// once, before anything else of the run.
#include <gtest/gtest.h>

#include "tests/FakeSystem.h"
#include "tests/RunProgram.h"

namespace {

// The framework prepares the process once, before anything else of the run.
TEST(StartupTest, PreparesTheProcessOnceBeforeTheRun) {
    CFakeSystem fake;
    fake.SetFreeBytes("c:\\", 0);
    EXPECT_EQ(RunProgram(fake, {"0"}), 0);
    ASSERT_EQ(fake.m_arrCalls.size(), 2u);
    EXPECT_EQ(fake.m_arrCalls[0].nKind, FakeCall::Prepare);
    EXPECT_EQ(fake.m_arrCalls[1].nKind, FakeCall::FreeBytes);

    CFakeSystem fakeUsage;
    EXPECT_EQ(RunProgram(fakeUsage, {}), 99);
    ASSERT_EQ(fakeUsage.m_arrCalls.size(), 2u);
    EXPECT_EQ(fakeUsage.m_arrCalls[0].nKind, FakeCall::Prepare);
    EXPECT_EQ(fakeUsage.m_arrCalls[1].nKind, FakeCall::MessageBox);
}

}  // namespace
