#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumelo {

// One stored setting: a Bool, a number or a text. Binary data is stored as
// Base64 text by the callers that need it.
using SettingValue = std::variant<bool, double, std::string>;

// The user's saved settings: a flat map from camel-case keys to typed values.
// Writes take effect at once; there is no save step and no failure reported
// to the caller (a store that cannot write keeps the value in memory and says
// why in saveProblem()).
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    // Why changes are not being kept, as a sentence for the user; empty while
    // saving works.
    const std::string& saveProblem() const { return saveProblem_; }
    // `observer` hears every change of saveProblem(); returns an id for
    // unobserveSaveProblem().
    int observeSaveProblem(std::function<void()> observer);
    void unobserveSaveProblem(int id);

    virtual std::optional<SettingValue> value(std::string_view key) const = 0;
    virtual void setValue(std::string_view key, SettingValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    // Typed reads: empty when the key is absent or holds another type.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;

  protected:
    void setSaveProblem(std::string problem);

  private:
    std::string saveProblem_;
    std::map<int, std::function<void()>> saveProblemObservers_;
    int lastObserverId_ = 0;
};

// A store that lives in memory only (tests, tools).
class MemorySettingsStore final : public SettingsStore {
  public:
    std::optional<SettingValue> value(std::string_view key) const override;
    void setValue(std::string_view key, SettingValue value) override;
    void remove(std::string_view key) override;

    const std::map<std::string, SettingValue, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, SettingValue, std::less<>> values_;
};

}  // namespace lumelo
