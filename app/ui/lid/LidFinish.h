#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// The lid colour of every lid picture, stored under "finish" as its text.
enum class LidFinish { spaceBlack, silver };

// "spaceBlack" or "silver".
std::string_view toString(LidFinish finish);
// Exact, case-sensitive; empty for any other text.
std::optional<LidFinish> lidFinishFromString(std::string_view text);

namespace lid_finish {

inline constexpr std::array<LidFinish, 2> allCases = {LidFinish::spaceBlack, LidFinish::silver};
inline constexpr std::string_view settingsKey = "finish";

QString displayName(LidFinish finish);

// The stored finish; spaceBlack when none (or an unknown one) is stored.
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
