/*
 * Holds two client connections to one bus. The listener has a match for Posted signals and decodes
 * each into a Posted. The sender only emits a marker. `collectUntilMarker` sends that marker and
 * drives the listener's loop until the marker comes back, then hands over everything decoded
 * before it. `onPosted` runs only inside the `sd_bus_process` call made by `collectUntilMarker`,
 * so `received_` and `markers_` are touched only on the calling thread. sd-bus failures that pass
 * through `check` become `std::runtime_error`.
 */
#include "PostedReceiver.h"

#include <stdexcept>
#include <utility>

#include "lumelo/contract/BusNames.h"

namespace lumelo::hook::testing {

namespace {

constexpr const char* markerName = "test.marker";

// sd-bus returns a negative errno on failure, so the message carries its positive value: for
// example, -2 from `sd_bus_start` reads "sd_bus_start failed: 2".
void check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(-result));
    }
}

sd_bus* connect(const std::string& address) {
    sd_bus* bus = nullptr;
    check(sd_bus_new(&bus), "sd_bus_new");
    check(sd_bus_set_address(bus, address.c_str()), "sd_bus_set_address");
    // Marking the connection as a bus client makes `sd_bus_start` perform the bus handshake, so
    // the connection gets a unique name and the bus routes matching signals to it.
    check(sd_bus_set_bus_client(bus, 1), "sd_bus_set_bus_client");
    check(sd_bus_start(bus), "sd_bus_start");
    return bus;
}

}  // namespace

PostedReceiver::PostedReceiver(const std::string& address)
    : listener_(connect(address)), sender_(connect(address)) {
    // The rule names no sender or path, so a Posted signal from any client and object matches, the
    // marker included.
    const std::string rule = std::string("type='signal',interface='") +
                             bus::notificationsInterface + "',member='" + bus::postedMember + "'";
    check(sd_bus_add_match(listener_, nullptr, rule.c_str(), onPosted, this), "sd_bus_add_match");
}

PostedReceiver::~PostedReceiver() {
    // Flushing first pushes any queued outgoing message onto the bus before the connection closes.
    sd_bus_flush_close_unref(sender_);
    sd_bus_flush_close_unref(listener_);
}

// The signal body is a string name followed by an a{sv} map. A marker is recognised by its name
// alone, counted, and its empty map left unread.
int PostedReceiver::onPosted(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
    auto* receiver = static_cast<PostedReceiver*>(self);
    Posted posted;
    const char* name = nullptr;
    check(sd_bus_message_read(message, "s", &name), "read name");
    posted.name = name;
    if (posted.name == markerName) {
        ++receiver->markers_;
        return 0;
    }
    check(sd_bus_message_enter_container(message, 'a', "{sv}"), "enter userInfo");
    // Entering an entry returns 0 at the end of the array, which ends the loop.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        check(sd_bus_message_read(message, "s", &key), "read key");
        const char* contents = nullptr;
        // The peeked contents are the variant's inner signature. Only a plain "s" is kept;
        // anything else, such as "i" or "as", is counted and skipped whole.
        check(sd_bus_message_peek_type(message, nullptr, &contents), "peek value");
        if (std::string(contents) == "s") {
            const char* value = nullptr;
            check(sd_bus_message_read(message, "v", "s", &value), "read value");
            posted.userInfo[key] = value;
        } else {
            ++posted.nonStringValues;
            check(sd_bus_message_skip(message, "v"), "skip value");
        }
        check(sd_bus_message_exit_container(message), "exit entry");
    }
    check(sd_bus_message_exit_container(message), "exit userInfo");
    receiver->received_.push_back(std::move(posted));
    return 0;
}

std::vector<Posted> PostedReceiver::collectUntilMarker(std::chrono::milliseconds limit) {
    // Counting from the markers already seen keeps a marker from an earlier call from ending this
    // wait early.
    const int wanted = markers_ + 1;
    sd_bus_message* marker = nullptr;
    check(sd_bus_message_new_signal(sender_, &marker, bus::notificationsPath,
                                    bus::notificationsInterface, bus::postedMember),
          "new marker");
    // The trailing 0 is the element count, so the marker carries an empty userInfo map.
    check(sd_bus_message_append(marker, "sa{sv}", markerName, 0), "append marker");
    check(sd_bus_send(sender_, marker, nullptr), "send marker");
    sd_bus_message_unref(marker);
    check(sd_bus_flush(sender_), "flush marker");

    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (markers_ < wanted && std::chrono::steady_clock::now() < deadline) {
        // Each call handles at most one message and returns 0 when none is queued. Only then does
        // the loop wait, for up to 100000 µs (0.1 s), so the deadline is checked at least that
        // often.
        const int processed = sd_bus_process(listener_, nullptr);
        check(processed, "sd_bus_process");
        if (processed == 0) {
            check(sd_bus_wait(listener_, 100000), "sd_bus_wait");
        }
    }
    if (markers_ < wanted) {
        throw std::runtime_error("marker never arrived");
    }
    // The collected signals are returned and `received_` is left empty for the next call.
    return std::exchange(received_, {});
}

}  // namespace lumelo::hook::testing
