#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "lumelo/agents/SshHostBlock.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

// What went wrong; what() names the file and is the text the user sees.
class SshConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Lumelo's Host blocks in the user's ssh client configuration on disk, the
// way Lumelo edits the agents' files: the file is read, changed with
// ssh_host_block and replaced atomically (keeping its mode, owner and
// group); a failure leaves it byte for byte as it was. Before Lumelo first
// changes a file that exists, a copy of it goes to "config.before-lumelo",
// which is never overwritten. A configuration folder or file that Lumelo
// creates is readable by its owner alone (0700, 0600), as ssh wants them.
// Synchronous file I/O: call it from one thread.
class SshConfigFile {
  public:
    explicit SshConfigFile(std::filesystem::path file, WriteStep write = systemWrite);

    // ~/.ssh/config of the home folder.
    static std::filesystem::path ofHome(const std::filesystem::path& home);

    const std::filesystem::path& path() const { return file_; }
    std::filesystem::path backupPath() const;

    // Whether the file holds Lumelo's block for the host; false when it
    // cannot be read.
    bool contains(std::string_view host) const noexcept;

    // Adds Lumelo's block for the host at the end of the file, creating the
    // file when there is none. Returns false when the block was there already
    // (nothing is written). Throws SshConfigError.
    bool add(std::string_view host, const ssh_host_block::Forward& forward) const;

    // Takes Lumelo's block for the host out again. A file that Lumelo created
    // and that holds nothing else is removed. Returns false when there was
    // no such block. Throws SshConfigError.
    bool remove(std::string_view host) const;

  private:
    std::filesystem::path file_;
    WriteStep write_;
};

}  // namespace lumelo
