#include "ui/recording/MicrophoneMenu.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/controls/MenuReset.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace vz {

void MicrophoneMenu::populate(QMenu& menu, AppModel& model) {
    resetMenu(menu);
    const AppLanguage language = model.appLanguage();
    menu.setTitle(AppLocalization::value(AppText::microphoneInput, language));
    const QPointer<AppModel> weakModel(&model);
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (const AudioInputDevice& input : model.audioInputs()) {
        const QString id = QString::fromStdString(input.id);
        QAction* action = menu.addAction(actionText(QString::fromStdString(input.name)));
        action->setCheckable(true);
        action->setChecked(id == model.selectedMicrophoneID());
        action->setData(id);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, &menu, [weakModel, id] {
            if (weakModel) {
                weakModel->setSelectedMicrophoneID(id);
            }
        });
    }
    menu.addSeparator();
    QAction* refresh = menu.addAction(
        QIcon(Symbol::pixmap(QStringLiteral("arrow.clockwise"), 16,
                             Theme::instance().color(AppTheme::textPrimary), menu.devicePixelRatioF())),
        AppLocalization::value(AppText::refreshInputs, language));
    refresh->setObjectName(QStringLiteral("refreshInputs"));
    QObject::connect(refresh, &QAction::triggered, &menu, [weakModel] {
        if (weakModel) {
            weakModel->refreshAudioInputs();
        }
        if (weakModel) {
            weakModel->refreshPermissions();
        }
    });
}

QString MicrophoneMenu::selectedInputName(const AppModel& model) {
    for (const AudioInputDevice& input : model.audioInputs()) {
        if (QString::fromStdString(input.id) == model.selectedMicrophoneID()) {
            return QString::fromStdString(input.name);
        }
    }
    return AppLocalization::value(AppText::systemDefault, model.appLanguage());
}

} // namespace vz
