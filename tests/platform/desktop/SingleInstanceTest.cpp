#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/SingleInstanceLaunch.h"

#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

// A first instance as a stopped process leaves it to a later launch: the lock held, and the
// socket, once it listens, queueing connections that nobody takes until the test says so.
class SilentHolder {
public:
    explicit SilentHolder(const std::filesystem::path& directory) : m_directory(directory) {
        m_lock = ::open((directory / "vuzadadoze.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_holdsLock = m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
    }
    ~SilentHolder() { leave(); }
    SilentHolder(const SilentHolder&) = delete;
    SilentHolder& operator=(const SilentHolder&) = delete;

    bool holdsLock() const { return m_holdsLock; }

    bool listen() {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (m_directory / "vuzadadoze.socket").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        return m_listener >= 0 &&
               ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
               ::listen(m_listener, 50) == 0;
    }

    // The lines of the connections queued since the last call; the connections stay for answer().
    std::vector<std::string> takeRequests() {
        std::vector<std::string> lines;
        int connection = -1;
        while (m_listener >= 0 && (connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            m_connections.push_back(connection);
            // A launch connects with its whole request written.
            char buffer[256];
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT);
            lines.emplace_back(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        return lines;
    }

    // On every connection taken; one whose launch has gone takes nothing.
    void answer() {
        for (const int connection : m_connections) {
            ::send(connection, "ok\n", 3, MSG_NOSIGNAL);
        }
    }

    // Ends as a killed instance does: its socket file stays behind.
    void leave() {
        for (const int connection : m_connections) {
            ::close(connection);
        }
        m_connections.clear();
        for (int* fd : {&m_listener, &m_lock}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    std::filesystem::path m_directory;
    int m_lock = -1;
    bool m_holdsLock = false;
    int m_listener = -1;
    std::vector<int> m_connections;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::testApplication(); }

    SingleInstance::Params params() const {
        SingleInstance::Params p;
        p.directory = QString::fromStdString(dir.path().string());
        return p;
    }

    SingleInstance::Claim claimNow() {
        SingleInstanceLaunch launch(params(), QString());
        std::optional<SingleInstance::Claim> claim = launch.tryClaim();
        return claim ? std::move(*claim) : SingleInstance::Claim{};
    }

    // A later launch's hand-over, made on another thread while this one serves the socket.
    bool handOverServed(const QString& token) {
        std::atomic<int> result{-1};
        std::thread later([&] {
            SingleInstanceLaunch launch(params(), token);
            result = launch.handOver() ? 1 : 0;
        });
        const bool ended = test::waitUntil([&] { return result.load() >= 0; }, 20000ms);
        later.join();
        return ended && result.load() == 1;
    }

    test::TempDir dir{"vz-single-instance-unit"};
};

TEST_F(SingleInstanceTest, AHandOverReachesTheRunningInstanceWithItsToken) {
    auto claim = claimNow();
    ASSERT_EQ(claim.role, SingleInstance::Role::primary) << claim.error.toStdString();
    QSignalSpy presented(claim.instance.get(), &SingleInstance::presentRequested);

    struct Row {
        const char* name;
        QString token;
        QString received;
    };
    const Row rows[] = {
        {"startup id", QStringLiteral("vz-test_TIME1234"), QStringLiteral("vz-test_TIME1234")},
        {"no token", QString(), QString()},
        {"not printable: dropped", QStringLiteral("two words"), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        presented.clear();
        EXPECT_TRUE(handOverServed(row.token));
        ASSERT_TRUE(test::waitUntil([&] { return presented.count() == 1; }, 10000ms));
        EXPECT_EQ(presented.at(0).at(0).toString(), row.received);
    }
}

TEST_F(SingleInstanceTest, NoRunningInstanceMeansNoHandOverAndALeftSocketIsReplaced) {
    EXPECT_FALSE(SingleInstanceLaunch(params(), QStringLiteral("t")).handOver());

    // A socket file whose listener is gone, as a killed instance leaves it.
    const std::string path = (dir / "vuzadadoze.socket").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);

    EXPECT_FALSE(SingleInstanceLaunch(params(), QStringLiteral("t")).handOver());
    auto claim = claimNow();
    EXPECT_EQ(claim.role, SingleInstance::Role::primary) << claim.error.toStdString();
    EXPECT_TRUE(handOverServed(QStringLiteral("t")));
}

// A first launch can hold its lock long before it answers (a loaded machine, a slow start), or
// stall and recover. A later launch asks it once, however long it waits, never runs beside it,
// and says when the wait has gone on too long.
TEST_F(SingleInstanceTest, ALaunchAsksTheHolderOfTheLockOnceAndSaysWhenItDoesNotAnswer) {
    enum class Listens { atOnce, late, never };
    enum class Then { answers, goesAway };
    struct Row {
        const char* name;
        Listens listens;
        Then then;
        SingleInstance::Role role;
    };
    const Row rows[] = {
        {"answers late", Listens::atOnce, Then::answers, SingleInstance::Role::forwarded},
        {"listens late, then answers", Listens::late, Then::answers, SingleInstance::Role::forwarded},
        {"goes away unanswering", Listens::atOnce, Then::goesAway, SingleInstance::Role::primary},
        {"never listens, then goes away", Listens::never, Then::goesAway, SingleInstance::Role::primary},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test::TempDir rowDir("vz-single-instance-holder");
        SingleInstance::Params p;
        p.directory = QString::fromStdString(rowDir.path().string());
        p.replyTimeoutMs = 300;
        p.notAnsweringAfterMs = 1500;
        SilentHolder holder(rowDir.path());
        ASSERT_TRUE(holder.holdsLock());
        if (row.listens == Listens::atOnce) {
            ASSERT_TRUE(holder.listen());
        }

        SingleInstanceLaunch launch(p, QStringLiteral("vz-token"));
        EXPECT_FALSE(launch.handOver());
        EXPECT_FALSE(launch.tryClaim()) << "no second instance beside the holder";
        QSignalSpy told(&launch, &SingleInstanceLaunch::notAnswering);
        QSignalSpy settled(&launch, &SingleInstanceLaunch::settled);
        launch.startWaiting();
        ASSERT_TRUE(test::waitUntil([&] { return told.count() == 1; }, 20s));
        EXPECT_GE(launch.elapsedMs(), p.notAnsweringAfterMs);
        EXPECT_EQ(settled.count(), 0);

        if (row.listens == Listens::late) {
            ASSERT_TRUE(holder.listen());
        }
        std::vector<std::string> requests;
        if (row.listens != Listens::never) {
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    for (auto& line : holder.takeRequests()) {
                        requests.push_back(std::move(line));
                    }
                    return !requests.empty();
                },
                10s));
        }
        if (row.then == Then::answers) {
            holder.answer();
        } else {
            holder.leave();
        }
        ASSERT_TRUE(test::waitUntil([&] { return settled.count() == 1; }, 10s));
        for (auto& line : holder.takeRequests()) {
            requests.push_back(std::move(line));
        }
        // A holder that never listened was never asked: it had no socket to ask on.
        const std::vector<std::string> asked = row.listens == Listens::never
                                                   ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"present vz-token\n"};
        EXPECT_EQ(requests, asked) << "one request per launch";

        const SingleInstance::Claim claim = launch.takeClaim();
        EXPECT_EQ(claim.role, row.role) << claim.error.toStdString();
        if (row.role == SingleInstance::Role::primary) {
            ASSERT_TRUE(claim.instance);
            QSignalSpy presented(claim.instance.get(), &SingleInstance::presentRequested);
            std::atomic<int> result{-1};
            std::thread next([&] { result = SingleInstanceLaunch(p, QString()).handOver() ? 1 : 0; });
            EXPECT_TRUE(test::waitUntil([&] { return result.load() >= 0; }, 20s));
            next.join();
            EXPECT_EQ(result.load(), 1) << "the launch serves in the holder's place";
        }
    }
}

// The launch's user quit it before the instance came back to read its request.
TEST_F(SingleInstanceTest, AWithdrawnRequestBringsNothingForward) {
    auto claim = claimNow();
    ASSERT_EQ(claim.role, SingleInstance::Role::primary) << claim.error.toStdString();
    QSignalSpy presented(claim.instance.get(), &SingleInstance::presentRequested);
    {
        SingleInstance::Params p = params();
        p.replyTimeoutMs = 100;
        // This thread runs no events meanwhile: the instance cannot answer.
        EXPECT_FALSE(SingleInstanceLaunch(p, QStringLiteral("withdrawn")).handOver());
    }
    // Served after the withdrawn one.
    EXPECT_TRUE(handOverServed(QStringLiteral("current")));
    ASSERT_TRUE(test::waitUntil([&] { return presented.count() >= 1; }, 10s));
    ASSERT_EQ(presented.count(), 1);
    EXPECT_EQ(presented.at(0).at(0).toString(), QStringLiteral("current"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
