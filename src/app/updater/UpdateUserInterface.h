#pragma once

#include <QString>
#include <QUrl>

namespace vz {

// How the updater talks to the user. The window side shows these as dialogs; the page is opened
// in the browser only when the user accepts the offer.
class UpdateUserInterface {
public:
    virtual ~UpdateUserInterface() = default;

    // An outcome with nothing to do (no newer version, or why the check failed).
    virtual void showUpdateMessage(const QString& message) = 0;
    // A newer version: the message asks whether to open its download page.
    virtual void offerDownloadPage(const QString& message, const QUrl& page) = 0;
};

} // namespace vz
