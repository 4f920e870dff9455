#include "DiskHookFileStore.h"

namespace lumelo {

DiskHookFileStore::DiskHookFileStore() : editor_(HookFileLocations(processEnvironment())) {}

}  // namespace lumelo
