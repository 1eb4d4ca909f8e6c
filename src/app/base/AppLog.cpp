/*
 * Defines one Qt logging category per area of the application and logFailure, which writes a
 * failure as a single warning line "what: cause" under the given category. The cause first passes
 * the same sanitiser used for outside text, capped at kLogLineLimit characters, and nothing is
 * written when that category has warnings switched off.
 */
#include "app/base/AppLog.h"

#include "core/text/UserFacingDiagnostics.h"

#include <QMessageLogger>
#include <QString>

#include <string>

namespace vz {

Q_LOGGING_CATEGORY(captureLog, "VuzadAdoze.capture")
Q_LOGGING_CATEGORY(speechLog, "VuzadAdoze.speech")
Q_LOGGING_CATEGORY(libraryLog, "VuzadAdoze.library")
Q_LOGGING_CATEGORY(memoLog, "VuzadAdoze.memo")
Q_LOGGING_CATEGORY(readinessLog, "VuzadAdoze.readiness")
Q_LOGGING_CATEGORY(shellLog, "VuzadAdoze.shell")
Q_LOGGING_CATEGORY(updatesLog, "VuzadAdoze.updates")

namespace {

// Long enough for a file-system error with its path masked.
constexpr std::size_t kLogLineLimit = 600;

} // namespace

// Checked first so that sanitising and building the message cost nothing when the category's
// warnings are filtered out.
void logFailure(const QLoggingCategory& category, std::string_view what, std::string_view cause) {
    if (!category.isWarningEnabled()) {
        return;
    }
    // The second argument is the fallback text the sanitiser is given for a cause with nothing to
    // show.
    const std::string line =
        UserFacingDiagnostics::sanitizeExternalProcessOutput(cause, "no cause given", kLogLineLimit);
    // The logger gets no file, line or function, so no source location is attached; noquote keeps
    // the joined text from being printed in quotes.
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote()
        << QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())) + QStringLiteral(": ") +
               QString::fromStdString(line);
}

} // namespace vz
