#include "ui/settings/SettingsView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/updater/AutoUpdateManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vz {

SettingsView::SettingsView(AppModel& model, AutoUpdateManager& autoUpdateManager, QWidget* parent)
    : QWidget(parent), m_model(model), m_autoUpdateManager(autoUpdateManager) {
    auto* layout = new QVBoxLayout(this);
    auto* subtitle =
        new QLabel(AppLocalization::value(AppText::settingsSubtitle, m_model.appLanguage()), this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addStretch();
}

} // namespace vz
