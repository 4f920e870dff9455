#include "DiskHookFileStore.h"

#include <pwd.h>
#include <unistd.h>

namespace lumelo {

namespace {

// The process environment, with the home folder of the account entry when
// HOME is unset or empty (sudo, service managers and cron may leave it so).
EnvironmentLookup environmentWithAccountHome() {
    return [environment = processEnvironment()](std::string_view name) {
        auto value = environment(name);
        if (name == "HOME" && (!value || value->empty())) {
            const passwd* entry = ::getpwuid(::getuid());
            if (entry != nullptr && entry->pw_dir != nullptr) {
                return std::optional<std::string>(entry->pw_dir);
            }
        }
        return value;
    };
}

}  // namespace

DiskHookFileStore::DiskHookFileStore(CodexHookTrust::Sha256Hex sha256Hex)
    : sha256Hex_(std::move(sha256Hex)), editor_(HookFileLocations(environmentWithAccountHome())) {}

}  // namespace lumelo
