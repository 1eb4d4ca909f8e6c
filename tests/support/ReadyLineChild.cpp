#include "support/ReadyLineChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace vz::test {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

std::string findExecutable(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const auto candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

pid_t launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra,
             int readyFd, std::string& error, int outputFd = -1, int errorFd = -1) {
    const std::string executable = findExecutable(arguments.at(0));
    if (executable.empty()) {
        error = arguments.at(0) + " is not installed";
        return -1;
    }
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : extra) {
        environment[name] = value;
    }
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) {
        environmentTexts.push_back(name + "=" + value);
    }
    std::vector<std::string> argumentTexts = arguments;
    auto envp = pointers(environmentTexts);
    auto argv = pointers(argumentTexts);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "fork failed";
        return -1;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (readyFd >= 0) {
            ::dup2(readyFd, 3);
        }
        if (outputFd >= 0) {
            ::dup2(outputFd, 1);
        }
        if (errorFd >= 0) {
            ::dup2(errorFd, 2);
        }
        ::execve(executable.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace

std::unique_ptr<ReadyLineChild>
ReadyLineChild::start(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& extraEnvironment,
                      std::chrono::milliseconds limit, std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    std::unique_ptr<ReadyLineChild> child(new ReadyLineChild());
    child->m_pid = launch(arguments, extraEnvironment, fds[1], error);
    ::close(fds[1]);
    if (child->m_pid < 0) {
        ::close(fds[0]);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string buffer;
    while (buffer.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd poller{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&poller, 1, static_cast<int>(left)) <= 0) {
            if (errno == EINTR && left > 0) {
                continue;
            }
            error = arguments[0] + " did not get ready in time";
            ::close(fds[0]);
            return nullptr;
        }
        char chunk[256];
        const ssize_t count = ::read(fds[0], chunk, sizeof chunk);
        if (count <= 0) {
            error = arguments[0] + " ended before it was ready";
            ::close(fds[0]);
            return nullptr;
        }
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fds[0]);
    child->m_line = buffer.substr(0, buffer.find('\n'));
    return child;
}

std::unique_ptr<ReadyLineChild>
ReadyLineChild::spawn(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& extraEnvironment, std::string& error,
                      const std::string& standardErrorFile) {
    int errorFd = -1;
    if (!standardErrorFile.empty()) {
        errorFd = ::open(standardErrorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (errorFd < 0) {
            error = "cannot open " + standardErrorFile;
            return nullptr;
        }
    }
    std::unique_ptr<ReadyLineChild> child(new ReadyLineChild());
    child->m_pid = launch(arguments, extraEnvironment, -1, error, -1, errorFd);
    if (errorFd >= 0) {
        ::close(errorFd);
    }
    return child->m_pid < 0 ? nullptr : std::move(child);
}

std::string ReadyLineChild::output(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    std::string error;
    const pid_t pid = launch(arguments, {}, -1, error, fds[1]);
    ::close(fds[1]);
    std::string text;
    char chunk[512];
    ssize_t count = 0;
    while (pid > 0 && (count = ::read(fds[0], chunk, sizeof chunk)) != 0) {
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fds[0]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

bool ReadyLineChild::running() {
    if (m_pid > 0 && !m_status) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
        }
    }
    return m_pid > 0 && !m_status;
}

std::optional<int> ReadyLineChild::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

bool ReadyLineChild::stopped() const {
    // The state follows the command name, which may hold spaces and parentheses of its own.
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

ReadyLineChild::~ReadyLineChild() {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGTERM);
        // A stopped child takes the signal only once it runs again.
        ::kill(m_pid, SIGCONT);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace vz::test
