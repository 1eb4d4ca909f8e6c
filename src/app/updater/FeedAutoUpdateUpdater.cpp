#include "app/updater/FeedAutoUpdateUpdater.h"

#include "app/base/AppLog.h"
#include "app/updater/UpdateCheckTexts.h"
#include "app/updater/UpdateUserInterface.h"
#include "core/text/UserFacingDiagnostics.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

namespace vz {

namespace {

QString sanitized(const QString& text) {
    return QString::fromStdString(UserFacingDiagnostics::sanitizeExternalProcessOutput(
        text.toStdString(), "unknown network error", UserFacingDiagnostics::kDisplayLimit));
}

} // namespace

FeedAutoUpdateUpdater::FeedAutoUpdateUpdater(Settings settings, UpdateUserInterface& userInterface)
    : m_settings(std::move(settings)), m_userInterface(userInterface) {
    // An https feed must never be followed to a plain http address.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FeedAutoUpdateUpdater::~FeedAutoUpdateUpdater() {
    if (m_running) {
        m_running->abort();
    }
}

bool FeedAutoUpdateUpdater::canCheckForUpdates() const {
    return m_started && !m_running;
}

std::expected<void, QString> FeedAutoUpdateUpdater::startUpdater() {
    if (!QSslSocket::supportsSsl()) {
        return std::unexpected(
            QStringLiteral("TLS is not available to this program, so the https update feed cannot be read."));
    }
    if (m_settings.feedURL.scheme().toLower() != QLatin1String("https") ||
        m_settings.feedURL.host().isEmpty()) {
        return std::unexpected(QStringLiteral("The update feed is not an https address."));
    }
    m_started = true;
    return {};
}

void FeedAutoUpdateUpdater::checkForUpdates() {
    if (canCheckForUpdates()) {
        check(true);
    }
}

void FeedAutoUpdateUpdater::checkForUpdatesInBackground() {
    if (canCheckForUpdates()) {
        check(false);
    }
}

void FeedAutoUpdateUpdater::check(bool userInitiated) {
    QNetworkRequest request(m_settings.feedURL);
    request.setTransferTimeout(m_settings.timeoutMs);
    if (!m_settings.extraTrustedCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_settings.extraTrustedCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = m_network.get(request);
    m_running = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaximumFeedBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userInitiated] { finish(reply, userInitiated); });
}

void FeedAutoUpdateUpdater::finish(QNetworkReply* reply, bool userInitiated) {
    reply->deleteLater();
    m_running = nullptr;
    const AppLanguage language = m_settings.language;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The server's answer says more than the transfer error it causes.
    if (status != 0 && status != 200) {
        tellFailure(UpdateCheckTexts::feedUnreachable(QStringLiteral("HTTP %1").arg(status), language),
                    userInitiated);
    } else if (reply->error() != QNetworkReply::NoError) {
        tellFailure(UpdateCheckTexts::feedUnreachable(sanitized(reply->errorString()), language),
                    userInitiated);
    } else if (status != 200) {
        tellFailure(UpdateCheckTexts::feedUnreachable(QStringLiteral("HTTP %1").arg(status), language),
                    userInitiated);
    } else if (reply->url().scheme().toLower() != QLatin1String("https")) {
        tellFailure(UpdateCheckTexts::feedUnreachable(QStringLiteral("not an https address"), language),
                    userInitiated);
    } else if (const auto release = UpdateFeed::newestRelease(reply->read(kMaximumFeedBytes + 1)); !release) {
        tellFailure(release.error() == UpdateFeed::Failure::insecurePage
                        ? UpdateCheckTexts::insecureDownloadPage(language)
                        : UpdateCheckTexts::feedUnreadable(language),
                    userInitiated);
    } else if (UpdateFeed::compareVersions(release->version, m_settings.currentVersion) > 0) {
        m_userInterface.offerDownloadPage(
            UpdateCheckTexts::updateAvailable(release->version, m_settings.currentVersion, language),
            release->downloadPage);
    } else if (userInitiated) {
        m_userInterface.showUpdateMessage(UpdateCheckTexts::upToDate(m_settings.currentVersion, language));
    }
    emit checkFinished();
}

void FeedAutoUpdateUpdater::tellFailure(const QString& message, bool userInitiated) {
    logFailure(updatesLog(), "Update check failed", message.toStdString());
    if (userInitiated) {
        m_userInterface.showUpdateMessage(message);
    }
}

} // namespace vz
