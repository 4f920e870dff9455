#pragma once

#include <filesystem>
#include <string>

#include "lumelo/ports/LightProvider.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// The LED class devices under `sysfsRoot`/class/leds. An LED is a logo when
// "logo" is in its name, a keyboard backlight when its name ends in
// "kbd_backlight", a USB light when its device sits on a USB bus (hid-led and
// friends), and "other" otherwise.
//
// Opening an LED reads its brightness and max_brightness from sysfs and
// writes through systemd-logind on the bus at `systemBusAddress` (no bus when
// empty) when logind is there, else through the brightness file when it is
// writable. The LED's files are read without waiting, and only when they are
// plain files, as sysfs attributes are. Main thread only.
class SysfsLeds final : public LightProvider {
  public:
    SysfsLeds(std::filesystem::path sysfsRoot, std::string systemBusAddress, Scheduler& scheduler,
              Clock clock);
    // The LEDs under the root and on the system bus the environment names
    // (below); no system bus where the LEDs are only listed.
    explicit SysfsLeds(const LightAccess& access);

    std::string_view id() const override { return "leds"; }
    std::string_view displayName() const override { return "LED class devices"; }

    std::vector<LedInfo> list() const override;
    Opening open(const std::string& name, std::function<void(std::string)> onFault) override;

    // The root named by LUMELO_SYSFS, else /sys.
    static std::filesystem::path rootFromEnvironment();
    // The system bus named by DBUS_SYSTEM_BUS_ADDRESS, else the usual one.
    static std::string systemBusFromEnvironment();

  private:
    std::filesystem::path folder() const { return root_ / "class" / "leds"; }
    LedKind kindOf(const std::filesystem::path& led) const;

    std::filesystem::path root_;
    std::string systemBusAddress_;
    Scheduler& scheduler_;
    Clock clock_;
};

}  // namespace lumelo
