/*
 * Runs one program and captures its output. `posix_spawn` starts it over three close-on-exec
 * pipes, the caller's input is written to its standard input, and standard output and error are
 * drained with poll until both reach end of file. When the time limit passes, the child is killed
 * with SIGKILL and draining continues. The child is reaped only after both streams have closed, so
 * `elapsed` covers the drain as well.
 */
#include "ProcessRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace lumelo::hook::testing {

namespace {

using Clock = std::chrono::steady_clock;

// `argv` and `envp` must end with a null pointer. The pointers borrow from `texts`, which must
// outlive the spawn. The `const_cast` only fits the `char*` type that `posix_spawn` expects.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (const std::string& text : texts) {
        result.push_back(const_cast<char*>(text.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

void makePipe(int fds[2]) {
    // O_CLOEXEC leaves the child only the ends that `dup2` moves onto 0, 1 and 2, because `dup2`
    // clears the flag on its target. A stray inherited copy of a write end would keep the parent
    // from ever seeing end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string* input, std::chrono::milliseconds limit) {
    int in[2];
    int out[2];
    int err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    auto args = pointers(argv);
    auto envp = pointers(env);
    const auto start = Clock::now();
    pid_t pid = -1;
    // `posix_spawn` does not search PATH, so `argv[0]` must be a usable path. The child sees
    // exactly `env`.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    // A process that does not read its input must not block the test or kill it.
    ::signal(SIGPIPE, SIG_IGN);
    int inputFd = in[1];
    if (input != nullptr) {
        std::size_t written = 0;
        while (written < input->size()) {
            // The loop continues after partial writes and retries EINTR. Any other error stops
            // writing, including EPIPE from a child that closed its input (SIGPIPE is ignored
            // above).
            const ssize_t n = ::write(inputFd, input->data() + written, input->size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(inputFd);
        // Without `input`, `in[1]` stays open until the end, so the child's standard input never
        // reaches end of file. With `input`, it is closed here and marked so it is not closed
        // again below.
        inputFd = -1;
    }

    ProcessResult result;
    bool killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the streams that have not yet reached end of file.
    int open = 2;
    while (open > 0) {
        // Milliseconds left before the limit. For example, with a 10 s limit and 9.5 s gone, poll
        // waits 500 ms. At 0 or below, the child is killed once, and poll then waits in 1 s steps
        // for the pipes to close.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(start + limit - Clock::now());
        if (left.count() <= 0 && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (::poll(fds, 2, killed ? 1000 : static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll ignores.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (inputFd >= 0) {
        ::close(inputFd);
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    // The `killed` flag makes a run stopped by the limit count as not exited, even if the child
    // exited by itself just before the kill. `status` is -1 whenever the child did not exit
    // normally.
    result.exited = !killed && WIFEXITED(waitStatus);
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    return result;
}

}  // namespace lumelo::hook::testing
