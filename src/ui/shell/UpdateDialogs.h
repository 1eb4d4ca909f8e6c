#pragma once

#include "app/updater/UpdateUserInterface.h"
#include "core/text/AppLanguage.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vz {

// The updater's messages as small dialogs over the given window; the download page opens in the
// browser only when the user asks for it.
class UpdateDialogs final : public UpdateUserInterface {
public:
    UpdateDialogs(AppLanguage language, std::function<QWidget*()> parentWindow);

    void showUpdateMessage(const QString& message) override;
    void offerDownloadPage(const QString& message, const QUrl& page) override;

private:
    AppLanguage m_language;
    std::function<QWidget*()> m_parentWindow;
};

} // namespace vz
