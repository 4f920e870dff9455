/*
 * Registers a widget and a power-control observer on one local center and posts each row, checking
 * the letters the callbacks appended; posting is synchronous, so heard is complete when post
 * returns.
 */
#include "lumelo/ports/ReloadRequests.h"

#include <gtest/gtest.h>

#include <string>

#include "lumelo/contract/BusNames.h"

namespace lumelo {
namespace {

TEST(ReloadRequests, EachTargetHearsItsKindAndAllKinds) {
    LocalNotificationCenter center;
    std::string heard;
    observeReloads(center, ReloadTarget::widget, [&] { heard += "W"; });
    observeReloads(center, ReloadTarget::powerControl, [&] { heard += "P"; });

    struct Row {
        const char* name;
        NotificationInfo info;
        const char* expected;
    };
    // Rows cover a missing kind, a matching kind, another target's kind, unknown text, a non-text
    // kind, an unrelated key, and a name no reload observer listens for; each notification name
    // reaches only its own target, so no row expects both letters.
    const Row rows[] = {
        {bus::reloadTimelinesNotification, {}, "W"},
        {bus::reloadTimelinesNotification, {{"kind", std::string(bus::widgetKind)}}, "W"},
        {bus::reloadTimelinesNotification, {{"kind", std::string(bus::powerControlKind)}}, ""},
        {bus::reloadTimelinesNotification, {{"kind", std::string("other")}}, ""},
        {bus::reloadTimelinesNotification, {{"kind", std::int64_t(1)}}, ""},
        {bus::reloadTimelinesNotification, {{"other", std::string("x")}}, "W"},
        {bus::reloadControlsNotification, {}, "P"},
        {bus::reloadControlsNotification, {{"kind", std::string(bus::powerControlKind)}}, "P"},
        {bus::reloadControlsNotification, {{"kind", std::string(bus::widgetKind)}}, ""},
        {"com.quarnfield.lumelo.command.on", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so each expectation sees only that post's callbacks.
        heard.clear();
        center.post(row.name, row.info);
        EXPECT_EQ(heard, row.expected);
    }
}

}  // namespace
}  // namespace lumelo
