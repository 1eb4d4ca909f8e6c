#pragma once

#include "app/updater/AutoUpdateUpdater.h"
#include "app/updater/UpdateFeed.h"
#include "core/text/AppLanguage.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

namespace vz {

class UpdateUserInterface;

// Our updater: reads the https feed, compares the newest release with this build's version and
// tells the user; a newer release is offered as its download page. It never downloads or runs
// code. Main thread only.
class FeedAutoUpdateUpdater final : public QObject, public AutoUpdateUpdater {
    Q_OBJECT
public:
    struct Settings {
        QUrl feedURL;
        QString currentVersion = QStringLiteral(VZ_APP_VERSION);
        AppLanguage language = AppLanguage::english;
        // Certificates trusted besides the system's (a test's own authority).
        QList<QSslCertificate> extraTrustedCertificates;
        int timeoutMs = 20000;
    };

    static constexpr qint64 kMaximumFeedBytes = 1024 * 1024;

    FeedAutoUpdateUpdater(Settings settings, UpdateUserInterface& userInterface);
    ~FeedAutoUpdateUpdater() override;

    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override { return true; }
    std::expected<void, QString> startUpdater() override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

signals:
    // A check has ended, whatever its outcome (for tests and the menu's enabled state).
    void checkFinished();

private:
    void check(bool userInitiated);
    void finish(QNetworkReply* reply, bool userInitiated);
    void tellFailure(const QString& message, bool userInitiated);

    const Settings m_settings;
    UpdateUserInterface& m_userInterface;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_running;
    bool m_started = false;
};

} // namespace vz
