#include "core/process/SystemProcessRunner.h"

#include "core/base/WorkGuard.h"
#include "core/process/FileHandleReader.h"
#include "core/process/ProcessBox.h"
#include "core/base/ScopedFd.h"
#include "core/text/Utf8Lead.h"
#include "core/process/WakeupEvent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vz {

namespace {

using Clock = std::chrono::steady_clock;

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

bool hasControllingTerminal() {
    const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        return false;
    }
    ::close(terminal);
    return true;
}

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

    // The child leads a process group of its own, which we can kill as a whole. Where we have a
    // terminal it also leads a new session, so that nothing it starts can read from, or be stopped
    // by, that terminal. Without one a group is enough, and better: the kernel gives every new
    // session a scheduling group of its own, and on a busy machine a fresh one can wait seconds
    // before it runs at all, which a time-out counts against the program.
    // SIGPIPE is ignored in this process, and ignored signals survive exec: give the child the
    // default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    result = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    if (result == 0) {
        const short ownGroup = hasControllingTerminal() ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
        result = ::posix_spawnattr_setflags(attributes.get(),
                                            static_cast<short>(ownGroup | POSIX_SPAWN_SETSIGDEF));
    }
    if (result == 0) {
        result = ::posix_spawnattr_setpgroup(attributes.get(), 0);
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
        const auto shape = Utf8Lead::of(lead);
        if (!shape) {
            out.append(kReplacementCharacter);
            ++i;
            continue;
        }
        const std::size_t length = shape->length;
        const unsigned char low = shape->secondLow;
        const unsigned char high = shape->secondHigh;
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

// Something poll() can wait on that turns readable once the child has ended (without reaping
// it): a pidfd where the kernel offers them, else an eventfd set by a thread blocked in waitid.
class ExitNotifier {
public:
    // Returns 0, or the error number when neither way is available.
    int start(const ProcessBox& box, pid_t pid) {
        // Called directly: the C library's wrapper lacks C linkage in its C++ header here.
        m_pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (m_pidfd) {
            return 0;
        }
        m_event.emplace();
        if (!m_event->valid()) {
            return errno;
        }
        try {
            m_waiter = std::jthread([&box, event = &*m_event] {
                // A wait that fails still wakes the run, which then reaps or kills the child
                // itself rather than wait forever.
                WorkGuard::run([&] { box.waitForEnd(); }, [](const std::exception_ptr&) {});
                event->signal();
            });
        } catch (const std::system_error& error) {
            return error.code().value();
        }
        return 0;
    }
    int fd() const { return m_pidfd ? m_pidfd.get() : m_event->fd(); }

private:
    ScopedFd m_pidfd;
    std::optional<WakeupEvent> m_event;
    std::jthread m_waiter; // joined before the event goes: declared after it
};

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// The clock of a time-out: CLOCK_BOOTTIME keeps counting while the machine sleeps, so a limit
// means wall time. Zero would disarm the timer, so an expired limit becomes the shortest one;
// absurdly long limits are capped rather than overflowing.
ScopedFd startTimer(double seconds) {
    ScopedFd timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!timer) {
        return timer;
    }
    constexpr double kLongest = 100.0 * 365 * 24 * 3600;
    seconds = seconds > 0 ? std::min(seconds, kLongest) : 0;
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(seconds);
    expiry.it_value.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0) {
        expiry.it_value.tv_nsec = 1;
    }
    if (::timerfd_settime(timer.get(), 0, &expiry, nullptr) != 0) {
        timer.reset();
    }
    return timer;
}

} // namespace

SystemProcessRunner::SystemProcessRunner() {
    ignoreBrokenPipeSignal();
}

std::expected<ProcessResult, ProcessRunnerError>
SystemProcessRunner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         const ProcessRunOptions& options, std::stop_token stopToken) {
    ProcessBox box;
    std::stop_callback onStop(stopToken, [&box] { box.kill(); });
    return runProcess(box, executable, arguments, options, stopToken);
}

std::expected<ProcessResult, ProcessRunnerError>
SystemProcessRunner::runProcess(ProcessBox& box, const std::filesystem::path& executable,
                                const std::vector<std::string>& arguments, const ProcessRunOptions& options,
                                std::stop_token stopToken) {
    const std::optional<double>& timeoutSeconds = options.timeoutSeconds;
    const std::optional<std::string>& input = options.input;
    const std::optional<std::filesystem::path>& workingDirectory = options.workingDirectory;
    const std::optional<ProcessEnvironment>& environment = options.environment;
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

    // From here on a failure must not leave the child behind: kill it and reap it.
    const auto killAndFail = [&box](int error) {
        box.kill();
        box.waitUntilExit();
        return launchFailure(error);
    };

    ExitNotifier exitNotifier;
    if (const int error = exitNotifier.start(box, *pid); error != 0) {
        return killAndFail(error);
    }
    ScopedFd timer;
    std::optional<WakeupEvent> stopped;
    // Whether a cancellation came while the child still ran. One that comes after the reaping
    // changes nothing: the result is complete by then.
    std::atomic<bool> cancelledWhileRunning{false};
    if (timeoutSeconds) {
        timer = startTimer(*timeoutSeconds);
        stopped.emplace();
        if (!timer || !stopped->valid()) {
            return killAndFail(errno);
        }
    }
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (timeoutSeconds) {
        onStop.emplace(stopToken, std::function<void()>([&box, &stopped, &cancelledWhileRunning] {
                           if (!box.hasExited()) {
                               cancelledWhileRunning.store(true);
                           }
                           stopped->signal();
                       }));
    }

    // On a thread of its own so that a child that never reads cannot hold the run past its
    // time-out or its cancellation.
    std::jthread stdinWriter;
    if (input) {
        try {
            stdinWriter = std::jthread([&input, &abandon, pipe = std::move(stdinPipe->writeEnd)]() mutable {
                // A write that fails closes the pipe: the child sees its input end early, and
                // what it does then is the run's result.
                WorkGuard::run([&] { writeInput(std::move(pipe), *input, abandon); },
                               [](const std::exception_ptr&) {});
            });
        } catch (const std::system_error& error) {
            return killAndFail(error.code().value());
        }
    } else {
        stdinPipe->writeEnd.reset();
    }
    // Whatever way the run ends, the writer stops before the frame goes.
    struct AbandonOnExit {
        WakeupEvent& event;
        ~AbandonOnExit() { event.signal(); }
    } abandonOnExit{abandon};

    // One loop drains both pipes as the child writes, so it never blocks on a full pipe, and
    // watches for the child's end, the time-out and the cancellation.
    setNonBlocking(stdoutPipe->readEnd.get());
    setNonBlocking(stderrPipe->readEnd.get());
    struct Stream {
        ScopedFd& fd;
        FileHandleReader reader;
    };
    Stream streams[2] = {{stdoutPipe->readEnd, FileHandleReader(options.outputLimitBytes)},
                         {stderrPipe->readEnd, FileHandleReader(options.outputLimitBytes)}};
    std::int32_t exitCode = -1;
    bool exited = false;
    std::optional<ProcessRunnerError> failure;
    Clock::time_point graceDeadline{};

    for (;;) {
        const bool streamsOpen = streams[0].fd.valid() || streams[1].fd.valid();
        if (exited && (failure || !streamsOpen)) {
            break;
        }
        int waitMilliseconds = -1;
        if (exited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(graceDeadline - Clock::now());
            if (left.count() <= 0) {
                // Something the child left behind holds its output open. What is already in the
                // pipes is still the child's (on a loaded machine this thread may only get here
                // after the grace period): keep it, then stop.
                for (auto& stream : streams) {
                    if (stream.fd.valid() && !failure) {
                        (void)stream.reader.readAvailable(stream.fd.get());
                    }
                }
                break;
            }
            waitMilliseconds = static_cast<int>(left.count());
        }

        pollfd entries[5];
        nfds_t count = 0;
        int streamEntry[2] = {-1, -1};
        int exitEntry = -1;
        int timerEntry = -1;
        int stopEntry = -1;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd.valid() && !failure) {
                streamEntry[i] = static_cast<int>(count);
                entries[count++] = {streams[i].fd.get(), POLLIN, 0};
            }
        }
        if (!exited) {
            exitEntry = static_cast<int>(count);
            entries[count++] = {exitNotifier.fd(), POLLIN, 0};
            if (timeoutSeconds && !failure) {
                timerEntry = static_cast<int>(count);
                entries[count++] = {timer.get(), POLLIN, 0};
                stopEntry = static_cast<int>(count);
                entries[count++] = {stopped->fd(), POLLIN, 0};
            }
        }
        if (::poll(entries, count, waitMilliseconds) < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            return killAndFail(error);
        }

        for (int i = 0; i < 2; ++i) {
            if (streamEntry[i] >= 0 && entries[streamEntry[i]].revents != 0 &&
                streams[i].reader.readAvailable(streams[i].fd.get()) ==
                    FileHandleReader::Progress::endOfFile) {
                streams[i].fd.reset();
            }
        }
        // A child that ended at the same moment as the time-out keeps its result.
        if (exitEntry >= 0 && entries[exitEntry].revents != 0) {
            // Whatever the child left running in its group goes with it, as on a time-out. The
            // child is not reaped yet, so its id, and with it the group's, is still ours.
            box.killGroup();
            exitCode = box.reap();
            exited = true;
            graceDeadline = Clock::now() + kOutputGracePeriod;
            if (timeoutSeconds && !failure && cancelledWhileRunning.load()) {
                failure = ProcessRunnerError::cancelled(); // the cancellation's kill ended it
            }
        } else if (timerEntry >= 0 && entries[timerEntry].revents != 0) {
            failure = ProcessRunnerError::timedOut(*timeoutSeconds);
            box.kill();
        } else if (stopEntry >= 0 && entries[stopEntry].revents != 0) {
            failure = ProcessRunnerError::cancelled();
            box.kill();
        }
    }

    // The child has been reaped; a failed run drops what it printed.
    if (failure) {
        return std::unexpected(*failure);
    }
    ProcessResult result;
    result.exitCode = exitCode;
    result.stdout = decodeProcessOutput(streams[0].reader.output());
    result.stderr = decodeProcessOutput(streams[1].reader.output());
    result.stdoutTruncated = streams[0].reader.output().truncated;
    result.stderrTruncated = streams[1].reader.output().truncated;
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
