#pragma once

#include <chrono>
#include <functional>

namespace vz::test {

// The one way a test waits: polls `condition` until it holds or `limit` has passed and gives its
// last answer. While the process has a Qt application (see TestApplication.h) and the caller is
// on its thread, the application's events run between polls (queued signals land, timers fire,
// deleteLater() takes effect); otherwise the thread sleeps a few milliseconds between polls.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs pending events for up to `slice`; answers false when there is nothing to run them on.
using WaitEventPump = bool (*)(std::chrono::milliseconds slice);
// Installed once by the Qt side of the test support; the support library itself has no Qt.
void setWaitEventPump(WaitEventPump pump);

} // namespace vz::test
