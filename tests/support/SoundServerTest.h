#pragma once

#include "support/HeadlessSoundServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vz::test {

// A test suite whose tests share one private sound server, started before the first test and
// stopped after the last.
class SoundServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        server = HeadlessSoundServer::start(error);
        ASSERT_NE(server, nullptr) << error;
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_NE(server, nullptr); }

    inline static std::unique_ptr<HeadlessSoundServer> server;
};

} // namespace vz::test
