#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace lumelo::hook::testing {

// One Posted signal as received; `userInfo` holds string values only and
// `nonStringValues` counts the others.
struct Posted {
    std::string name;
    std::map<std::string, std::string> userInfo;
    int nonStringValues = 0;
};

// Listens for Posted signals on a bus. `collectUntilMarker` posts a marker
// from a second connection and returns what arrived before it: the bus
// routes in order, so everything posted before the marker was sent is there.
class PostedReceiver {
  public:
    explicit PostedReceiver(const std::string& address);
    ~PostedReceiver();
    PostedReceiver(const PostedReceiver&) = delete;
    PostedReceiver& operator=(const PostedReceiver&) = delete;

    std::vector<Posted> collectUntilMarker(std::chrono::milliseconds limit);

  private:
    static int onPosted(sd_bus_message* message, void* self, sd_bus_error* error);

    sd_bus* listener_ = nullptr;
    sd_bus* sender_ = nullptr;
    std::vector<Posted> received_;
    int markers_ = 0;
};

}  // namespace lumelo::hook::testing
