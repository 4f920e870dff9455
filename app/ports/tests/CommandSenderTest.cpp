/*
 * Drives CommandSender through a table of cases, each with its own notification center, running
 * flag and URL recorder, and checks which of the three routes (in-process handler, notification,
 * URL) the command took and that neither other route fired.
 */
#include "lumelo/ports/CommandSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumelo {
namespace {

TEST(CommandSender, PicksTheTransportByTheRules) {
    struct Opened {
        std::string url;
        bool activate;
    };
    struct Row {
        const char* label;
        bool inProcess;
        bool running;
        GlowCommand command;
        std::vector<std::string> expectedPosts;
        std::vector<std::string> expectedUrls;  // "+" prefix: activating
        bool expectHandled;
    };
    // Brightness 40 is posted while 37 goes by URL because only commands in GlowCommand::all() are
    // posted; open goes by an activating URL even while the application runs.
    const Row rows[] = {
        {"handler wins", true, true, GlowCommand::setOn(false), {}, {}, true},
        {"handler even for open", true, false, GlowCommand::open(), {}, {}, true},
        {"open always by URL", false, true, GlowCommand::open(), {}, {"+lumelo://open"}, false},
        {"running: notification",
         false,
         true,
         GlowCommand::brightness(40),
         {"com.quarnfield.lumelo.command.brightness.40"},
         {},
         false},
        {"running, but not an observed name: URL",
         false,
         true,
         GlowCommand::brightness(37),
         {},
         {"lumelo://brightness.37"},
         false},
        {"not running: background URL",
         false,
         false,
         GlowCommand::effect(GlowEffect::candle),
         {},
         {"lumelo://effect.candle"},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LocalNotificationCenter center;
        std::vector<std::string> urls;
        bool handled = false;
        // The recorder prefixes activating opens with "+", so one list of strings checks both the
        // URL and whether it activates.
        CommandSender sender({&center, [&] { return row.running; },
                              [&](const std::string& url, bool activate) {
                                  urls.push_back((activate ? "+" : "") + url);
                              }});
        // Only handler rows set a handler; since the handler takes every command, open included,
        // those rows expect no posts and no URLs.
        if (row.inProcess) {
            sender.setHandler([&](const GlowCommand& command) {
                handled = true;
                EXPECT_EQ(command, row.command);
            });
        }
        sender.send(row.command);
        std::vector<std::string> posts;
        // Only names are compared: CommandSender posts with empty user info.
        for (const auto& post : center.posts()) {
            posts.push_back(post.name);
        }
        EXPECT_EQ(posts, row.expectedPosts);
        EXPECT_EQ(urls, row.expectedUrls);
        EXPECT_EQ(handled, row.expectHandled);
    }
}

}  // namespace
}  // namespace lumelo
