/*
 * Tests lumelo-trace by calling run with string streams and checking exit statuses, the error
 * prefix, exact output and levels at chosen times. levelAt reads one row of the time,level CSV,
 * and busiestSecond adds --flashes and reads the count from the first line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "Trace.h"

namespace lumelo::trace {
namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result trace(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run(args, out, err);
    return {status, out.str(), err.str()};
}

// The level printed for `timeS` in time,level output.
double levelAt(const std::string& csv, const std::string& timeS) {
    // The leading newline anchors the search to the start of a row, so "0.900" cannot match inside
    // "10.900".
    const auto at = csv.find("\n" + timeS + ",");
    EXPECT_NE(at, std::string::npos) << "no sample at " << timeS;
    // Skips the newline and the comma that surround the time to reach the level.
    return std::strtod(csv.c_str() + at + timeS.size() + 2, nullptr);
}

TEST(LumeloTrace, RejectsBadCommandLines) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--effect", "Breathe"},
                                               {"--speed", "fast"},
                                               {"--seconds"},
                                               {"--step", "0"},
                                               {"--at", "1.5"},
                                               {"--at", "1:agents=busy"},
                                               {"--at", "1:dance"},
                                               {"--at", "1:beat"},
                                               {"--frobnicate"}}) {
        // Labels each failure with the option and its first value.
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        const Result result = trace(args);
        EXPECT_NE(result.status, 0);
        // A rejected command line must print nothing on out, only the prefixed message on err.
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find("lumelo-trace: "), std::string::npos);
    }
}

TEST(LumeloTrace, BreatheAtDoubleSpeedBottomsOutAndComesBack) {
    const Result result = trace({"--effect", "breathe", "--speed", "2", "--seconds", "4"});
    ASSERT_EQ(result.status, 0) << result.err;
    // rfind at position 0 tests a prefix: the header comes first, then a full level of 1.0 at time
    // 0.
    EXPECT_EQ(result.out.rfind("time,level\n0.000,1.0000\n", 0), 0u);
    EXPECT_NE(result.out.find("\n4.000,"), std::string::npos);
    EXPECT_NEAR(levelAt(result.out, "1.550"), 0.04, 0.005);
    // Halfway down on the way; back up at the end of a full 1.3 s fade (plus
    // the driver's 0.018 s latency) after the 0.45 s rest.
    EXPECT_GT(levelAt(result.out, "0.900"), 0.1);
    EXPECT_LT(levelAt(result.out, "0.900"), 0.9);
    EXPECT_GT(levelAt(result.out, "3.300"), 0.98);
    // Exactly 1.0 at 3.320, not merely close to it.
    EXPECT_EQ(levelAt(result.out, "3.320"), 1.0);
}

TEST(LumeloTrace, CommandsShowTheSwitchOffAtItsTime) {
    const Result result = trace({"--commands", "--seconds", "1", "--at", "0.2:off"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Switching off at 0.2 s starts a 0.6 s fade, and the driver is disabled and released at 0.8
    // s, once the fade ends.
    EXPECT_EQ(result.out,
              "time,command\n"
              "0.0000,hold()\n"
              "0.2000,fade(towardLit: false, duration: 0.6000)\n"
              "0.8000,setEnabled(false)\n"
              "0.8000,restoreSystemBehavior()\n");
}

// The first line of --flashes: the number of swings in the busiest second.
int busiestSecond(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("--flashes");
    const Result result = trace(all);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string head = "swings in the busiest second: ";
    EXPECT_EQ(result.out.rfind(head, 0), 0u) << result.out;
    return std::atoi(result.out.c_str() + head.size());
}

TEST(LumeloTrace, FlashesCountTheBusiestSecondWithAndWithoutReduceFlashing) {
    std::vector<std::string> eighths = {"--effect", "music", "--seconds", "8", "--step", "5"};
    // Beats every quarter second from 1 s to 6.75 s, 24 in all. std::to_string writes the time
    // with six decimals, for example "1.000000:beat=1".
    for (double t = 1; t < 7; t += 0.25) {
        eighths.push_back("--at");
        eighths.push_back(std::to_string(t) + ":beat=1");
    }
    // Without reduce flashing, the busiest second holds 6 swings. With it there are at most 2.
    EXPECT_EQ(busiestSecond(eighths), 6);
    eighths.push_back("--reduce-flashing");
    EXPECT_LE(busiestSecond(eighths), 2);

    EXPECT_EQ(busiestSecond({"--effect", "steady"}), 0);
    // One breath: down and back up, each a swing.
    const Result breathe = trace({"--effect", "breathe", "--seconds", "7", "--flashes"});
    EXPECT_EQ(breathe.out,
              "swings in the busiest second: 1\n"
              "start,from,to\n"
              "0.510,1.0000,0.0392\n");
    // Combining --flashes with --commands must fail.
    EXPECT_NE(trace({"--flashes", "--commands"}).status, 0);
}

}  // namespace
}  // namespace lumelo::trace
