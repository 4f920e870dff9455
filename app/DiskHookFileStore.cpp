#include "DiskHookFileStore.h"

namespace lumelo {

DiskHookFileStore::DiskHookFileStore(CodexHookTrust::Sha256Hex sha256Hex)
    : sha256Hex_(std::move(sha256Hex)), editor_(HookFileLocations(processEnvironment())) {}

}  // namespace lumelo
