#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

#include "lumelo/platform/PortalSetting.h"
#include "lumelo/ports/ColorSchemePreference.h"
#include "lumelo/ports/MotionPreference.h"

namespace lumelo {

// The desktop's reduced-motion wish from the XDG Settings portal (namespace
// org.freedesktop.appearance, key reduced-motion: 1 asks for reduced motion,
// 0 does not), read at start and followed. A missing portal or key, or a
// value of another type, means no preference.
class PortalMotionPreference final : public QObject, public MotionPreference {
    Q_OBJECT

  public:
    explicit PortalMotionPreference(QDBusConnection sessionBus, QObject* parent = nullptr);

    void setHandler(std::function<void(bool reduced)> handler) override;
    bool reduced() const { return reduced_.value_or(false); }

  private:
    PortalSetting setting_;
    std::function<void(bool)> handler_;
    std::optional<bool> reduced_;
};

// The desktop's light or dark preference from the XDG Settings portal
// (namespace org.freedesktop.appearance, key color-scheme: 1 prefers dark,
// 2 prefers light, 0 has no preference), read at start and followed. A
// missing portal or key, or a value of another type, means no preference.
class PortalColorScheme final : public QObject, public ColorSchemePreference {
    Q_OBJECT

  public:
    explicit PortalColorScheme(QDBusConnection sessionBus, QObject* parent = nullptr);

    void setHandler(std::function<void(ColorSchemeWish wish)> handler) override;
    ColorSchemeWish wish() const { return wish_.value_or(ColorSchemeWish::noPreference); }

  private:
    PortalSetting setting_;
    std::function<void(ColorSchemeWish)> handler_;
    std::optional<ColorSchemeWish> wish_;
};

}  // namespace lumelo
