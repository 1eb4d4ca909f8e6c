#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace vz::test {

// What came back from a step run by `runUnprivileged` or `runInChild`.
struct ChildResult {
    enum class Status {
        finished,       // the step ran to its end; `text` is what it returned
        cannotDropRoot, // this process is root and the child could not give that up; `text` says why
        died,           // the child ended without answering; `text` says how
    };
    Status status;
    std::string text;
};

// Permission bits do not stop root, and CI runs the tests as root. A test that needs them to
// stop a write runs that step here: in a forked child which, when this process is root, first
// gives up root for good (no supplementary groups; real, effective and saved group and user
// ids of `unprivilegedId()`). Otherwise the child keeps this process's user. The child works on
// a copy of this process's memory, so `step` may use objects made before the call, but what
// it changes in memory is lost: it returns a short text for the test to check instead.
ChildResult runUnprivileged(const std::function<std::string()>& step);

// The same, keeping this process's user: for a step that must change what only a process of its
// own may change (its session, its controlling terminal).
ChildResult runInChild(const std::function<std::string()>& step);

// Makes `path` and everything under it (links themselves, never their targets) belong to
// `unprivilegedId()` when this process is root, so that the child can reach and change what
// the test prepared; permission bits then decide as they would for any user. Does nothing
// for other users, who own what they made already.
void handToUnprivilegedUser(const std::filesystem::path& path);

// The user and group id the child drops to: "nobody" (65534) on Debian and most others.
uid_t unprivilegedId();

} // namespace vz::test
