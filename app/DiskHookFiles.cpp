/*
 * Reads each variable straight from the process environment: an unset name gives no value, and one
 * set to empty gives an empty string.
 */
#include "DiskHookFiles.h"

#include <cstdlib>

namespace lumelo {

DiskHookFiles::DiskHookFiles(CodexHookTrust::Sha256Hex sha256Hex)
    : sha256Hex_(std::move(sha256Hex)),
      files_([](std::string_view name) -> std::optional<std::string> {
          const char* value = std::getenv(std::string(name).c_str());
          if (!value) {
              return std::nullopt;
          }
          return std::string(value);
      }) {}

}  // namespace lumelo
