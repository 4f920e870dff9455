#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

// The sentence for the failures every edit of another program's file shares
// (the file kept changing, was refused, or could not be written), naming
// `file`; nothing for any other failure. Call it from a catch block only.
inline std::optional<std::string> fileEditFailure(const std::filesystem::path& file) {
    try {
        throw;
    } catch (const FileChanged&) {
        return file.string() +
               " kept changing while Lumelo edited it, so Lumelo left it alone. "
               "Try again in a moment.";
    } catch (const FileRefused& error) {
        return file.string() +
               (error.reason() == FileRefused::Reason::tooLarge ? " is too large for Lumelo to read"
                                                                : " isn't a regular file") +
               ", so Lumelo left it alone.";
    } catch (const std::filesystem::filesystem_error& error) {
        const std::filesystem::path& where = error.path1().empty() ? file : error.path1();
        return "Lumelo couldn't change " + where.string() + " (" + error.code().message() +
               "). Check that you may write there, then try again.";
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace lumelo
