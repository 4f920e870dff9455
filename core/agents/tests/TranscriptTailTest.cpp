/*
 * Tests isInterruption, which recognises a transcript JSON line recording an interrupted user
 * turn, and TranscriptTail, which assembles appended bytes into lines and reports whether a
 * completed line was such an entry. Line splitting must work for pieces of any size, drop overlong
 * lines, and ignore a line joined partway through.
 */
#include "lumelo/agents/TranscriptTail.h"

#include <gtest/gtest.h>

namespace lumelo {
namespace {

// Entries as Claude Code 2.1 writes them (shortened).
const std::string refused =
    R"({"parentUuid":"f6b5","isSidechain":false,"type":"user","message":{"role":"user","content":[{"type":"text","text":"[Request interrupted by user for tool use]"}]},"uuid":"0df3","sessionId":"3de3"})";
const std::string escaped =
    R"({"isSidechain":false,"type":"user","message":{"role":"user","content":[{"type":"text","text":"[Request interrupted by user]"}]},"sessionId":"3de3"})";
const std::string nextPrompt =
    R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","content":"rejected","is_error":true},{"type":"text","text":"[Request interrupted by user for tool use]\n"},{"type":"text","text":"go on"}]}})";
const std::string requestCopy =
    R"({"type":"api-request-blob","role":"user","content":[{"type":"text","text":"[Request interrupted by user]"}]})";

TEST(TranscriptTail, RecognisesOnlyTheEntriesOfAnInterruptedTurn) {
    struct Row {
        std::string line;
        bool interruption;
    };
    // Only a user entry that is not a sidechain, whose content is the marker as a string or a text
    // item, counts; a copy under another type, a non-boolean isSidechain, bare text and 5000
    // levels of nesting all give false.
    const Row rows[] = {
        {refused, true},
        {escaped, true},
        {R"({"type":"user","message":{"role":"user","content":"[Request interrupted by user]"}})",
         true},
        {nextPrompt, false},
        {requestCopy, false},
        {R"({"type":"user","isSidechain":true,"message":{"role":"user","content":"[Request interrupted by user]"}})",
         false},
        {R"({"type":"assistant","message":{"role":"assistant","content":"[Request interrupted by user]"}})",
         false},
        {R"({"type":"user","message":{"role":"user","content":[]}})", false},
        {R"({"type":"user","isSidechain":"no","message":{"role":"user","content":"[Request interrupted by user]"}})",
         false},
        {"[Request interrupted by user]", false},
        {"{\"type\":\"user\",\"x\":" + std::string(5000, '[') + "\"[Request interrupted by user\"" +
             std::string(5000, ']') + "}",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line.substr(0, 80));
        EXPECT_EQ(isInterruption(row.line), row.interruption);
    }
}

TEST(TranscriptTail, FindsAnInterruptionInAppendedPiecesOfAnySize) {
    const std::string appended = nextPrompt + "\n" + std::string(100, 'x') + "\n" + refused + "\n";
    for (size_t piece : {size_t(1), size_t(7), size_t(64), appended.size()}) {
        SCOPED_TRACE(piece);
        TranscriptTail tail;
        bool seen = false;
        for (size_t at = 0; at < appended.size(); at += piece) {
            // append comes first so it runs on every piece; with seen on the left,
            // short-circuiting would stop feeding the tail after the first hit.
            seen = tail.append(std::string_view(appended).substr(at, piece)) || seen;
        }
        EXPECT_TRUE(seen);
    }
    TranscriptTail unfinished;
    // A line counts only once its line feed arrives, so the entry without one reports false until
    // "\n" follows.
    EXPECT_FALSE(unfinished.append(refused));
    EXPECT_TRUE(unfinished.append("\n"));
}

TEST(TranscriptTail, SkipsOverlongLinesAndLinesItJoinedHalfway) {
    TranscriptTail tail;
    // A line longer than the bound is dropped, even if it ends like an entry.
    EXPECT_FALSE(tail.append(std::string(TranscriptTail::maxLineBytes, ' ')));
    EXPECT_FALSE(tail.append(refused + "\n"));
    EXPECT_TRUE(tail.append(refused + "\n"));

    // After skipToNextLine the text up to the next line feed is treated as a partial line, so the
    // first refused entry is discarded and only the following one counts.
    tail.skipToNextLine();
    EXPECT_FALSE(tail.append(refused + "\n"));
    EXPECT_TRUE(tail.append(escaped + "\n"));
}

}  // namespace
}  // namespace lumelo
