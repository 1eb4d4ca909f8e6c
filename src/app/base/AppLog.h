#pragma once

#include <QLoggingCategory>

#include <string_view>

namespace vz {

// One log category per area of the application. Nothing is logged per audio buffer.
Q_DECLARE_LOGGING_CATEGORY(captureLog)
Q_DECLARE_LOGGING_CATEGORY(speechLog)
Q_DECLARE_LOGGING_CATEGORY(libraryLog)
Q_DECLARE_LOGGING_CATEGORY(memoLog)
Q_DECLARE_LOGGING_CATEGORY(readinessLog)
Q_DECLARE_LOGGING_CATEGORY(shellLog)
Q_DECLARE_LOGGING_CATEGORY(updatesLog)

// Logs a failure the user is not shown, once, as "what: cause". The cause passes the same
// sanitiser as any outside text that is shown: one line, secrets and home paths masked.
void logFailure(const QLoggingCategory& category, std::string_view what, std::string_view cause);

} // namespace vz
