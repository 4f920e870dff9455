#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <string_view>

#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// The lid colour of every lid picture, stored under "finish" as its raw value.
enum class LidFinish { spaceBlack, silver };

namespace lid_finish {

inline constexpr std::array<LidFinish, 2> allCases = {LidFinish::spaceBlack, LidFinish::silver};
inline constexpr std::string_view settingsKey = "finish";

std::string_view rawValue(LidFinish finish);
QString displayName(LidFinish finish);
// Any text that names no finish reads as spaceBlack.
LidFinish fromRaw(std::string_view text);

LidFinish load(const SettingsStore& store);
void store(SettingsStore& store, LidFinish finish);

struct Colors {
    QColor lidTopLeading;
    QColor lidBottomTrailing;
    QColor unlitMark;
    QColor swatch;
};
Colors colors(LidFinish finish);

}  // namespace lid_finish
}  // namespace lumelo

#include <QObject>

namespace lumelo {

// The stored finish, shared by every view that shows the lid: a change made
// in one window shows in all of them. The store must outlive it.
class FinishSetting : public QObject {
    Q_OBJECT
  public:
    explicit FinishSetting(SettingsStore& store, QObject* parent = nullptr)
        : QObject(parent), store_(store) {}

    LidFinish value() const { return lid_finish::load(store_); }
    void set(LidFinish finish) {
        if (finish == value() && store_.stringValue(lid_finish::settingsKey)) {
            return;
        }
        lid_finish::store(store_, finish);
        emit changed(finish);
    }

  signals:
    void changed(lumelo::LidFinish finish);

  private:
    SettingsStore& store_;
};

}  // namespace lumelo
