/*
 * Checks that each AgentActivity value converts to its string and back unchanged, and that a
 * differently cased word or an empty string is rejected.
 */
#include <gtest/gtest.h>

#include "lumelo/agents/AgentActivity.h"

namespace lumelo {
namespace {

TEST(AgentActivity, RawValuesRoundTripExactly) {
    for (auto activity : {AgentActivity::idle, AgentActivity::working, AgentActivity::needsYou}) {
        EXPECT_EQ(agentActivityFromString(toString(activity)), activity);
    }
    EXPECT_FALSE(agentActivityFromString("Idle"));
    EXPECT_FALSE(agentActivityFromString(""));
}

}  // namespace
}  // namespace lumelo
