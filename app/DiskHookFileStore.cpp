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

bool DiskHookFileStore::awaitsTrust(AgentTool tool) const {
    if (tool != AgentTool::codex) {
        return editor_.awaitsTrust(tool, sha256Hex_);
    }
    FileVersion hooks;
    FileVersion config;
    try {
        hooks = fileVersion(editor_.locations().hookFile(tool));
        config = fileVersion(editor_.locations().configDirectory(tool) / "config.toml");
    } catch (...) {
        trust_.reset();
        return editor_.awaitsTrust(tool, sha256Hex_);
    }
    if (!trust_ || trust_->hooks != hooks || trust_->config != config) {
        trust_ = TrustAnswer{hooks, config, editor_.awaitsTrust(tool, sha256Hex_)};
    }
    return trust_->awaits;
}

}  // namespace lumelo
