#include "core/SystemProcessRunner.h"

#include "core/FileHandleReader.h"
#include "core/ProcessBox.h"
#include "core/ScopedFd.h"
#include "core/WakeupEvent.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vz {

namespace {

constexpr std::string_view kTruncationNotice = "\n<output truncated>";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

std::string errorMessage(int error) {
    return std::generic_category().message(error);
}

std::unexpected<ProcessRunnerError> launchFailure(int error) {
    return std::unexpected(ProcessRunnerError::launchFailed(errorMessage(error)));
}

void ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Leave a handler the application installed itself alone; only the default kills us.
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

struct Pipe {
    ScopedFd readEnd;
    ScopedFd writeEnd;
};

// Moves a descriptor to 3 or above. A process started with 0, 1 or 2 closed would otherwise
// hand out a pipe end that the child's own dup2 onto 0-2 overwrites.
int liftAboveStandardStreams(int fd) {
    if (fd > 2) {
        return fd;
    }
    const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    errno = error;
    return lifted;
}

// Close-on-exec from the start, so a child spawned by a concurrent run never inherits this
// run's pipe ends and keeps them open behind our back.
std::expected<Pipe, int> makePipe() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    Pipe pipe{ScopedFd(liftAboveStandardStreams(fds[0])), ScopedFd(-1)};
    if (!pipe.readEnd) {
        const int error = errno;
        ::close(fds[1]);
        return std::unexpected(error);
    }
    pipe.writeEnd.reset(liftAboveStandardStreams(fds[1]));
    if (!pipe.writeEnd) {
        return std::unexpected(errno);
    }
    return pipe;
}

// An argv/envp-style array: pointers into owned copies, then one null entry.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings) : m_strings(std::move(strings)) {
        m_pointers.reserve(m_strings.size() + 1);
        for (auto& string : m_strings) {
            m_pointers.push_back(string.data());
        }
        m_pointers.push_back(nullptr);
    }
    char* const* data() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

std::vector<std::string> environmentStrings(const ProcessEnvironment& environment) {
    std::vector<std::string> strings;
    strings.reserve(environment.size());
    for (const auto& [key, value] : environment) {
        strings.push_back(key + "=" + value);
    }
    return strings;
}

class SpawnFileActions {
public:
    SpawnFileActions() { m_error = ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() {
        if (m_error == 0) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    int initError() const { return m_error; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    int m_error = 0;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_error = ::posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() {
        if (m_error == 0) {
            ::posix_spawnattr_destroy(&m_attributes);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    int initError() const { return m_error; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    int m_error = 0;
};

// Starts the program with the three child ends as its standard streams and nothing else open.
// Returns the child's pid, or the error number of the step that failed.
std::expected<pid_t, int> spawnProcess(const std::filesystem::path& executable,
                                       const std::vector<std::string>& arguments,
                                       const std::optional<std::filesystem::path>& workingDirectory,
                                       const std::optional<ProcessEnvironment>& environment, int stdinReadFD,
                                       int stdoutWriteFD, int stderrWriteFD) {
    SpawnFileActions actions;
    if (actions.initError() != 0) {
        return std::unexpected(actions.initError());
    }
    SpawnAttributes attributes;
    if (attributes.initError() != 0) {
        return std::unexpected(attributes.initError());
    }

    int result = ::posix_spawn_file_actions_adddup2(actions.get(), stdinReadFD, 0);
    if (result == 0) {
        result = ::posix_spawn_file_actions_adddup2(actions.get(), stdoutWriteFD, 1);
    }
    if (result == 0) {
        result = ::posix_spawn_file_actions_adddup2(actions.get(), stderrWriteFD, 2);
    }
    // Every descriptor above the standard three goes: the six pipe ends, and anything of the
    // application's that was opened without close-on-exec.
    if (result == 0) {
        result = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    }
    if (result == 0 && workingDirectory) {
        result = ::posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory->c_str());
    }
    if (result != 0) {
        return std::unexpected(result);
    }

    // A new session makes the child the leader of a group we can kill as a whole. SIGPIPE is
    // ignored in this process, and ignored signals survive exec: give the child the default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    result = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    if (result == 0) {
        result = ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    }
    if (result != 0) {
        return std::unexpected(result);
    }

    std::vector<std::string> argumentStrings;
    argumentStrings.reserve(arguments.size() + 1);
    argumentStrings.push_back(executable.string());
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    const CStringArray argv(std::move(argumentStrings));
    std::optional<CStringArray> envp;
    if (environment) {
        envp.emplace(environmentStrings(*environment));
    }

    pid_t pid = -1;
    result = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(),
                           envp ? envp->data() : environ);
    if (result != 0) {
        return std::unexpected(result);
    }
    return pid;
}

// Writes all of `bytes`, giving up when the child stops reading (broken pipe) or when `abandon`
// is signalled; either way the pipe is closed afterwards so the child sees end of file.
void writeInput(ScopedFd pipe, const std::string& bytes, const WakeupEvent& abandon) {
    const int flags = ::fcntl(pipe.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(pipe.get(), F_SETFL, flags | O_NONBLOCK);
    }
    std::size_t written = 0;
    while (written < bytes.size() && !abandon.isSignalled()) {
        const ssize_t count = ::write(pipe.get(), bytes.data() + written, bytes.size() - written);
        if (count >= 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return; // EPIPE and friends: the child is not reading any more
        }
        pollfd entries[2] = {{pipe.get(), POLLOUT, 0}, {abandon.fd(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 && errno != EINTR) {
            return;
        }
    }
}

void appendDecodedUtf8(std::string& out, std::string_view bytes) {
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            std::size_t end = i + 1;
            while (end < size && static_cast<unsigned char>(bytes[end]) < 0x80) {
                ++end;
            }
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            out.append(kReplacementCharacter);
            ++i;
            continue;
        }
        // Replace the longest prefix of a valid sequence (the maximal subpart) by one U+FFFD and
        // carry on after it.
        std::size_t end = i + 1;
        if (end < size && static_cast<unsigned char>(bytes[end]) >= low &&
            static_cast<unsigned char>(bytes[end]) <= high) {
            ++end;
            while (end < i + length && end < size &&
                   (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
                ++end;
            }
        }
        if (end - i == length) {
            out.append(bytes.substr(i, length));
        } else {
            out.append(kReplacementCharacter);
        }
        i = end;
    }
}

// Collects what the two reader threads bring back and tells the run when both are done.
struct ReadResults {
    std::mutex mutex;
    std::condition_variable changed;
    BoundedOutput stdoutOutput;
    BoundedOutput stderrOutput;
    int finished = 0;

    void deliver(BoundedOutput& slot, BoundedOutput output) {
        {
            std::lock_guard lock(mutex);
            slot = std::move(output);
            ++finished;
        }
        changed.notify_all();
    }
};

} // namespace

SystemProcessRunner::SystemProcessRunner() {
    ignoreBrokenPipeSignal();
}

std::expected<ProcessResult, ProcessRunnerError>
SystemProcessRunner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         const std::optional<std::string>& input,
                         const std::optional<std::filesystem::path>& workingDirectory,
                         const std::optional<ProcessEnvironment>& environment, std::stop_token stopToken) {
    ProcessBox box;
    std::stop_callback onStop(stopToken, [&box] { box.kill(); });
    return runProcess(box, executable, arguments, input, workingDirectory, environment, std::nullopt,
                      stopToken);
}

std::expected<ProcessResult, ProcessRunnerError> SystemProcessRunner::run(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::optional<std::string>& input, const std::optional<std::filesystem::path>& workingDirectory,
    const std::optional<ProcessEnvironment>& environment, double timeoutSeconds, std::stop_token stopToken) {
    ProcessBox box;
    std::stop_callback onStop(stopToken, [&box] { box.kill(); });
    return runProcess(box, executable, arguments, input, workingDirectory, environment, timeoutSeconds,
                      stopToken);
}

std::expected<ProcessResult, ProcessRunnerError> SystemProcessRunner::runProcess(
    ProcessBox& box, const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::optional<std::string>& input, const std::optional<std::filesystem::path>& workingDirectory,
    const std::optional<ProcessEnvironment>& environment, std::optional<double> timeoutSeconds,
    std::stop_token stopToken) {
    ignoreBrokenPipeSignal();
    // A relative name would be found through the working folder of whoever runs us.
    if (!executable.is_absolute()) {
        return launchFailure(ENOENT);
    }
    // Stopped before anything started: start nothing.
    if (stopToken.stop_requested()) {
        return std::unexpected(ProcessRunnerError::cancelled());
    }

    auto stdinPipe = makePipe();
    if (!stdinPipe) {
        return launchFailure(stdinPipe.error());
    }
    auto stdoutPipe = makePipe();
    if (!stdoutPipe) {
        return launchFailure(stdoutPipe.error());
    }
    auto stderrPipe = makePipe();
    if (!stderrPipe) {
        return launchFailure(stderrPipe.error());
    }
    WakeupEvent abandon;
    if (!abandon.valid()) {
        return launchFailure(errno);
    }

    const auto pid =
        spawnProcess(executable, arguments, workingDirectory, environment, stdinPipe->readEnd.get(),
                     stdoutPipe->writeEnd.get(), stderrPipe->writeEnd.get());
    if (!pid) {
        return launchFailure(pid.error());
    }
    box.setProcess(*pid);
    // A stop that came between the check above and now found no child to kill.
    if (stopToken.stop_requested()) {
        box.kill();
    }

    stdinPipe->readEnd.reset();
    stdoutPipe->writeEnd.reset();
    stderrPipe->writeEnd.reset();

    ReadResults reads;
    std::jthread stdoutReader;
    std::jthread stderrReader;
    std::jthread stdinWriter;
    try {
        stdoutReader = std::jthread([&reads, &abandon, fd = stdoutPipe->readEnd.get()] {
            reads.deliver(reads.stdoutOutput, FileHandleReader::readBounded(fd, kOutputLimit, &abandon));
        });
        stderrReader = std::jthread([&reads, &abandon, fd = stderrPipe->readEnd.get()] {
            reads.deliver(reads.stderrOutput, FileHandleReader::readBounded(fd, kOutputLimit, &abandon));
        });
        // On a thread of its own so that a child that never reads cannot hold the run past its
        // time-out or its cancellation.
        if (input) {
            stdinWriter = std::jthread([&input, &abandon, pipe = std::move(stdinPipe->writeEnd)]() mutable {
                writeInput(std::move(pipe), *input, abandon);
            });
        } else {
            stdinPipe->writeEnd.reset();
        }
    } catch (const std::system_error& error) {
        box.kill();
        abandon.signal();
        box.waitUntilExit();
        return std::unexpected(ProcessRunnerError::launchFailed(error.code().message()));
    }

    std::int32_t exitCode = -1;
    if (timeoutSeconds) {
        auto waited = box.waitUntilExit(*timeoutSeconds, stopToken);
        if (!waited) {
            // The child is gone; what it printed is of no use to a failed run.
            abandon.signal();
            return std::unexpected(waited.error());
        }
        exitCode = *waited;
    } else {
        exitCode = box.waitUntilExit();
    }

    {
        std::unique_lock lock(reads.mutex);
        reads.changed.wait_for(lock, kOutputGracePeriod, [&reads] { return reads.finished == 2; });
    }
    abandon.signal();
    stdoutReader.join();
    stderrReader.join();
    if (stdinWriter.joinable()) {
        stdinWriter.join();
    }

    ProcessResult result;
    result.exitCode = exitCode;
    result.stdout = decodeProcessOutput(reads.stdoutOutput);
    result.stderr = decodeProcessOutput(reads.stderrOutput);
    result.stdoutTruncated = reads.stdoutOutput.truncated;
    result.stderrTruncated = reads.stderrOutput.truncated;
    return result;
}

std::string SystemProcessRunner::decodeProcessOutput(const BoundedOutput& output) {
    std::string text;
    text.reserve(output.data.size() + (output.truncated ? kTruncationNotice.size() : 0));
    appendDecodedUtf8(text, output.data);
    if (output.truncated) {
        text.append(kTruncationNotice);
    }
    return text;
}

} // namespace vz
