/*
 * Checks that set notifies only on a real change and stops after unobserve: setting 1 again is
 * ignored and 4 comes after unobserve.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lumelo/runtime/Observable.h"

namespace lumelo {
namespace {

TEST(Observable, NotifiesOnlyOnChange) {
    Observable<int> value(1);
    std::vector<int> seen;
    auto id = value.observe([&](int v) { seen.push_back(v); });
    EXPECT_FALSE(value.set(1));
    EXPECT_TRUE(value.set(2));
    EXPECT_TRUE(value.set(3));
    value.unobserve(id);
    EXPECT_TRUE(value.set(4));
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace lumelo
