#include "DiskHookFiles.h"

#include <cstdlib>

namespace lumelo {

DiskHookFiles::DiskHookFiles()
    : files_([](std::string_view name) -> std::optional<std::string> {
          const char* value = std::getenv(std::string(name).c_str());
          if (!value) {
              return std::nullopt;
          }
          return std::string(value);
      }) {}

}  // namespace lumelo
