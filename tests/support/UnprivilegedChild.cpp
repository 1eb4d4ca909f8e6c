#include "support/UnprivilegedChild.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vz::test {

namespace {

// The child's exit status when it could not become the unprivileged user.
constexpr int kCannotDropRoot = 3;

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// In the child: gives up root, or says why it could not. Groups go first, while the process
// may still change them.
std::string dropRoot() {
    const uid_t id = unprivilegedId();
    if (::setgroups(0, nullptr) != 0) {
        return std::string("setgroups: ") + std::strerror(errno);
    }
    if (::setresgid(id, id, id) != 0) {
        return std::string("setresgid: ") + std::strerror(errno);
    }
    if (::setresuid(id, id, id) != 0) {
        return std::string("setresuid: ") + std::strerror(errno);
    }
    // Root must be gone for good, or the permission bits would still not apply.
    if (::setresuid(0, 0, 0) == 0 || ::geteuid() != id) {
        return "root could be taken back after dropping it";
    }
    return {};
}

} // namespace

uid_t unprivilegedId() {
    return 65534;
}

void handToUnprivilegedUser(const std::filesystem::path& path) {
    if (::geteuid() != 0) {
        return;
    }
    const uid_t id = unprivilegedId();
    ::lchown(path.c_str(), id, id);
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        ::lchown(it->path().c_str(), id, id);
    }
}

namespace {

ChildResult runForked(bool unprivileged, const std::function<std::string()>& step) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        return {ChildResult::Status::died, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {ChildResult::Status::died, std::string("fork: ") + std::strerror(errno)};
    }
    if (child == 0) {
        ::close(channel[0]);
        if (unprivileged && ::geteuid() == 0) {
            if (auto why = dropRoot(); !why.empty()) {
                writeAll(channel[1], why);
                ::_exit(kCannotDropRoot);
            }
        }
        writeAll(channel[1], step());
        // No exit handlers: they belong to the parent (test framework, sanitizer reports).
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {ChildResult::Status::finished, std::move(text)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRoot) {
        return {ChildResult::Status::cannotDropRoot, "cannot run as an unprivileged user: " + text};
    }
    if (WIFSIGNALED(status)) {
        return {ChildResult::Status::died,
                "the child was killed by signal " + std::to_string(WTERMSIG(status))};
    }
    return {ChildResult::Status::died, "the child exited with status " + std::to_string(WEXITSTATUS(status))};
}

} // namespace

ChildResult runUnprivileged(const std::function<std::string()>& step) {
    return runForked(true, step);
}

ChildResult runInChild(const std::function<std::string()>& step) {
    return runForked(false, step);
}

} // namespace vz::test
