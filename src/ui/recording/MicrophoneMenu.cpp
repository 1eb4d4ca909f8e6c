/*
 * Fills a menu with the readiness area's microphone inputs and names the chosen one. populate
 * lists each input as a checkable item in an exclusive group, then adds a separator and a refresh
 * item. Every handler reaches the area through a QPointer, so an item triggered after the area is
 * gone does nothing. selectedInputName matches the chosen id against the same input list.
 */
#include "ui/recording/MicrophoneMenu.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/controls/MenuReset.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace vz {

void MicrophoneMenu::populate(QMenu& menu, AppReadiness& readiness) {
    // populate runs again on each refresh and each opening of the picker's menu, so the menu is
    // reset before any item is added; otherwise items would pile up.
    resetMenu(menu);
    const AppLanguage language = readiness.language();
    menu.setTitle(AppLocalization::value(AppText::microphoneInput, language));
    const QPointer<AppReadiness> weakReadiness(&readiness);
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (const AudioInputDevice& input : readiness.audioInputs()) {
        const QString id = QString::fromStdString(input.id);
        QAction* action = menu.addAction(actionText(QString::fromStdString(input.name)));
        action->setCheckable(true);
        // An id that matches no input leaves every item unchecked.
        action->setChecked(id == readiness.selectedMicrophoneID());
        action->setData(id);
        group->addAction(action);
        // The menu is the connection's context, so the handler goes away with the menu; the id is
        // captured by value.
        QObject::connect(action, &QAction::triggered, &menu, [weakReadiness, id] {
            if (weakReadiness) {
                weakReadiness->setSelectedMicrophoneID(id);
            }
        });
    }
    menu.addSeparator();
    QAction* refresh = menu.addAction(
        QIcon(Symbol::pixmap(QStringLiteral("arrow.clockwise"), 16,
                             Theme::instance().color(AppTheme::textPrimary), menu.devicePixelRatioF())),
        AppLocalization::value(AppText::refreshInputs, language));
    refresh->setObjectName(QStringLiteral("refreshInputs"));
    QObject::connect(refresh, &QAction::triggered, &menu, [weakReadiness] {
        if (weakReadiness) {
            weakReadiness->refreshFromSoundServer();
        }
    });
}

QString MicrophoneMenu::selectedInputName(const AppReadiness& readiness) {
    for (const AudioInputDevice& input : readiness.audioInputs()) {
        if (QString::fromStdString(input.id) == readiness.selectedMicrophoneID()) {
            return QString::fromStdString(input.name);
        }
    }
    // This is also the answer for an empty input list.
    return AppLocalization::value(AppText::systemDefault, readiness.language());
}

} // namespace vz
