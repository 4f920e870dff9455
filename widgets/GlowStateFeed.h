#pragma once

#include <filesystem>
#include <functional>

#include "lumelo/light/GlowState.h"
#include "lumelo/ports/NotificationCenter.h"
#include "lumelo/storage/JsonSettingsFile.h"

namespace lumelo {

// Lumelo's saved state for the widget: read from Lumelo's settings file (only
// ever read, never written) on `readNow` and again on every reload request
// for the widget's kind, each time handed to `show`. Nothing else makes it
// read: no polling, no file watching. Main thread only.
class GlowStateFeed {
  public:
    GlowStateFeed(std::filesystem::path settingsFile, NotificationCenter& notifications,
                  std::function<void(const GlowState&)> show);
    ~GlowStateFeed();

    GlowStateFeed(const GlowStateFeed&) = delete;
    GlowStateFeed& operator=(const GlowStateFeed&) = delete;

    void readNow();

  private:
    JsonSettingsFile file_;
    NotificationCenter& notifications_;
    std::function<void(const GlowState&)> show_;
    NotificationCenter::ObserverId observer_;
};

}  // namespace lumelo
