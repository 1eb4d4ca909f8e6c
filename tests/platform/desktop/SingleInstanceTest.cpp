#include "platform/desktop/SingleInstance.h"

#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::testApplication(); }

    SingleInstance::Params params() const {
        SingleInstance::Params p;
        p.directory = QString::fromStdString(dir.path().string());
        return p;
    }

    // A later launch's hand-over, made on another thread while this one serves the socket.
    bool handOverServed(const QString& token) {
        std::atomic<int> result{-1};
        std::thread later([&] { result = SingleInstance::handOver(params(), token) ? 1 : 0; });
        const bool ended = test::waitUntil([&] { return result.load() >= 0; }, 20000ms);
        later.join();
        return ended && result.load() == 1;
    }

    test::TempDir dir{"vz-single-instance-unit"};
};

TEST_F(SingleInstanceTest, AHandOverReachesTheRunningInstanceWithItsToken) {
    auto claim = SingleInstance::claim(params(), QString());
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
    EXPECT_FALSE(SingleInstance::handOver(params(), QStringLiteral("t")));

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

    EXPECT_FALSE(SingleInstance::handOver(params(), QStringLiteral("t")));
    auto claim = SingleInstance::claim(params(), QString());
    EXPECT_EQ(claim.role, SingleInstance::Role::primary) << claim.error.toStdString();
    EXPECT_TRUE(handOverServed(QStringLiteral("t")));
}

// A first launch can take its lock long before it answers (a loaded machine, a slow start). A
// later launch must wait for it rather than run a second instance on the same library.
TEST_F(SingleInstanceTest, ALaunchWaitsForAFirstOneThatHoldsTheLockWithoutAnswering) {
    const std::string lockPath = (dir / "vuzadadoze.lock").string();
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The first launch ends after longer than a later one used to wait before it ran beside it;
    // its lock goes with it.
    std::thread first([held] {
        std::this_thread::sleep_for(6s);
        ::close(held);
    });

    const auto claim = SingleInstance::claim(params(), QString());
    first.join();
    EXPECT_EQ(claim.role, SingleInstance::Role::primary) << claim.error.toStdString();
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
