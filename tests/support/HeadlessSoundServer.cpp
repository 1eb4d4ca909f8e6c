/*
 * Runs a private PulseAudio server as a child process for tests, runs helper programs without a
 * shell, and replays speech into a sink on a thread. `start` makes a temporary folder, writes a
 * client config and a server script into it, points this process's PULSE_SERVER at the folder's
 * socket, and then calls `launch`. `launch` forks and execs pulseaudio with an environment rooted
 * in that folder, then polls until `pactl info` answers. `kill` sends SIGTERM, then SIGKILL, and
 * clears m_pid, so `restart` and the destructor can call it more than once. SpeechPlayer loops
 * paplay on its own thread and shares the current child's pid through an atomic, so its destructor
 * can end it.
 */
#include "support/HeadlessSoundServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which posix_spawnp passes on and which `launch` copies.
extern char** environ;

namespace vz::test {

namespace {

// Builds a null-terminated argument array whose pointers point into `arguments`, so those strings
// must outlive the result and stay unchanged; for example {"pactl", "info"} gives three entries,
// the last of them nullptr.
std::vector<char*> argv(const std::vector<std::string>& arguments) {
    std::vector<char*> result;
    for (const auto& argument : arguments) {
        result.push_back(const_cast<char*>(argument.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

// When `quiet` is set, the child's stdout and stderr are opened on /dev/null. posix_spawnp
// searches PATH for args[0]. Gives -1 when the spawn fails.
pid_t spawnQuiet(const std::vector<std::string>& arguments, bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    auto args = argv(arguments);
    const int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}

// Retries waitpid when a signal interrupts it. Gives the exit code only for a normal exit; a child
// ended by a signal, or a failed wait, gives -1.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls every 20 ms without blocking. ECHILD counts as gone, because a pid that is no longer a
// child of this process cannot be waited for.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

// -1 covers both a spawn failure and a child ended by a signal, so callers cannot tell the two
// apart.
int runProgram(const std::vector<std::string>& arguments, bool quiet) {
    const pid_t pid = spawnQuiet(arguments, quiet);
    return pid < 0 ? -1 : waitFor(pid);
}

std::unique_ptr<HeadlessSoundServer> HeadlessSoundServer::start(std::string& error) {
    std::unique_ptr<HeadlessSoundServer> server(new HeadlessSoundServer());
    // mkdtemp replaces the XXXXXX in place, so afterwards `pattern` holds the created folder's
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vz-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for the sound server";
        return nullptr;
    }
    server->m_folder = pattern;
    const auto& folder = server->m_folder;
    // `launch` hands these folders to the server as HOME, XDG_RUNTIME_DIR and PULSE_STATE_PATH.
    // The "native" socket sits directly in the folder.
    std::filesystem::create_directories(folder / "home");
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::create_directories(folder / "state");
    {
        // Clients must never start a server of their own behind our back.
        std::ofstream client(folder / "client.conf");
        client << "autospawn = no\n";
    }
    {
        std::ofstream script(folder / "server.pa");
        // The socket takes anonymous clients. The microphone source remaps the monitor of the feed
        // sink, so audio played into kMicrophoneFeedSink is heard on kMicrophoneSource.
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket="
               << (folder / "native").string() << "\n"
               << "load-module module-null-sink sink_name=" << kSpeakerSink
               << " sink_properties=device.description=Speakers\n"
               << "load-module module-null-sink sink_name=" << kMicrophoneFeedSink
               << " sink_properties=device.description=MicrophoneFeed\n"
               << "load-module module-remap-source source_name=" << kMicrophoneSource
               << " master=" << kMicrophoneFeedSink
               << ".monitor source_properties=device.description=VirtualMicrophone\n"
               << "set-default-sink " << kSpeakerSink << "\n"
               << "set-default-source " << kMicrophoneSource << "\n";
    }
    // These variables are set on this process before `launch` runs, so pactl, paplay and the code
    // under test find the socket, and the environment copy in `launch` carries them to the server
    // too.
    const std::string address = "unix:" + (folder / "native").string();
    ::setenv("PULSE_SERVER", address.c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", (folder / "client.conf").c_str(), 1);

    // `launch` depends on the script and folders written above.
    if (!server->launch(error)) {
        return nullptr;
    }
    // On failure here the returned null destroys `server`, whose destructor stops the already
    // running server and removes the folder.
    server->m_speech = folder / "speech.wav";
    if (runProgram(
            {"espeak-ng", "-w", server->m_speech.string(),
             "Good morning everyone. Let us review the budget and the schedule for the next release."}) !=
        0) {
        error = "espeak-ng could not make the speech file";
        return nullptr;
    }
    return server;
}

bool HeadlessSoundServer::launch(std::string& error) {
    const auto& folder = m_folder;
    const std::vector<std::string> arguments = {
        "pulseaudio",         "-n",
        "--daemonize=no",     "--exit-idle-time=-1",
        "--use-pid-file=no",  "--system=no",
        "--disallow-exit=no", "--log-target=stderr",
        "--log-level=error",  "--file=" + (folder / "server.pa").string(),
    };
    // Everything the child needs is prepared here: between fork and exec only async-signal-safe
    // calls are allowed.
    std::string executable;
    // The executable is looked up before the fork in three fixed folders, so the child does no
    // PATH search.
    for (const char* folderName : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const auto candidate = std::filesystem::path(folderName) / "pulseaudio";
        if (::access(candidate.c_str(), X_OK) == 0) {
            executable = candidate.string();
            break;
        }
    }
    if (executable.empty()) {
        error = "pulseaudio is not installed";
        return false;
    }
    // Copies the environment into a map, so the four entries below replace inherited values and
    // each name appears once.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    environment["HOME"] = (folder / "home").string();
    environment["XDG_RUNTIME_DIR"] = (folder / "runtime").string();
    environment["PULSE_RUNTIME_PATH"] = (folder / "runtime" / "pulse").string();
    environment["PULSE_STATE_PATH"] = (folder / "state").string();
    // The server gets no session bus address.
    environment.erase("DBUS_SESSION_BUS_ADDRESS");
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) {
        environmentTexts.push_back(name + "=" + value);
    }
    // `envp` and `args` point into `environmentTexts` and `arguments`, which live across the fork,
    // so the child execs without allocating.
    auto envp = argv(environmentTexts);
    auto args = argv(arguments);

    // The parent's pid is taken before the fork so the child can tell whether its parent died
    // before prctl took effect, since the death signal would then never come.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // The server goes when we go, whatever way we end.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Only stdout is silenced; stderr stays open for the server's error-level log.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
        }
        ::execve(executable.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    // m_pid is set before the wait, so on a timeout the destructor's `kill` still stops the
    // server.
    m_pid = pid;

    // Polls every 50 ms for up to 15 s. Ready needs both the socket file and a successful `pactl
    // info`.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool ready = false;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child is already reaped here, so m_pid is cleared and `kill` never signals a pid
        // that may have been reused.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            error = "pulseaudio exited during start-up";
            return false;
        }
        if (std::filesystem::exists(folder / "native") && pactl({"info"})) {
            ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready) {
        error = "pulseaudio did not answer within 15 seconds";
        return false;
    }
    return true;
}

// The folder and script are unchanged, so the new server listens on the same socket path and
// PULSE_SERVER stays valid.
bool HeadlessSoundServer::restart(std::string& error) {
    kill();
    return launch(error);
}

bool HeadlessSoundServer::pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {"pactl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command) == 0;
}

// The m_pid guard makes repeated calls do nothing.
void HeadlessSoundServer::kill() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // The server gets 5 s after SIGTERM before SIGKILL; waitForExit also reaps it.
    if (!waitForExit(m_pid, std::chrono::seconds(5))) {
        ::kill(m_pid, SIGKILL);
        waitForExit(m_pid, std::chrono::seconds(5));
    }
    m_pid = -1;
}

HeadlessSoundServer::~HeadlessSoundServer() {
    kill();
    std::error_code ignored;
    if (!m_folder.empty()) {
        std::filesystem::remove_all(m_folder, ignored);
    }
}

// The command is copied into the thread's lambda, so the thread does not depend on the
// constructor's locals.
SpeechPlayer::SpeechPlayer(const HeadlessSoundServer& server, std::string sink) {
    const std::vector<std::string> command = {"paplay", "--device=" + sink, server.speechFile().string()};
    m_thread = std::thread([this, command] {
        // Each pass plays the file once. The pid is published in m_child for the destructor. A
        // spawn failure ends the loop.
        while (!m_stop) {
            const pid_t pid = spawnQuiet(command, true);
            if (pid < 0) {
                break;
            }
            m_child = pid;
            waitFor(pid);
            m_child = -1;
        }
        m_done = true;
    });
}

// SIGTERM is repeated every 10 ms until the thread reports done, because a new paplay can start
// between the loop's m_stop check and the spawn.
SpeechPlayer::~SpeechPlayer() {
    m_stop = true;
    // Only the paplay this player started is stopped; the loop then ends.
    while (!m_done) {
        const pid_t child = m_child;
        if (child > 0) {
            ::kill(child, SIGTERM);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_thread.join();
}

} // namespace vz::test
