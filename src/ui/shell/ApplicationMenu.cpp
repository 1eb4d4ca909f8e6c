#include "ui/shell/ApplicationMenu.h"

#include "app/model/AppLocalization.h"
#include "app/updater/AutoUpdateManager.h"
#include "app/updater/UpdateCheckTexts.h"
#include "ui/controls/MenuBarAltTap.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include <utility>

namespace vz {

namespace {

// Alt+P opens the menu as soon as P is pressed, while a screen reader's accessibility bridge holds
// each key back until the reader has seen it: the press of Alt that began Alt+P may then reach the
// open menu late, and a menu closes on a press of Alt. A menu opened with Alt held drops one press of
// Alt that comes before that Alt's release, which can only be the late one; any press after the
// release is the user's, and closes the menu however quickly it is let go.
class LateAltFilter : public QObject {
public:
    explicit LateAltFilter(QMenu& menu) : QObject(&menu) {
        menu.installEventFilter(this);
        // The modifiers of the key that opened the menu: Qt's own record, not the keyboard's state
        // now, which a slow machine may read after Alt is up again.
        connect(&menu, &QMenu::aboutToShow, this,
                [this] { m_lateAltDue = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool isAlt = (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt;
        if (isAlt && std::exchange(m_lateAltDue, false) && event->type() == QEvent::KeyPress) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_lateAltDue = false;
};

} // namespace

QString ApplicationMenu::aboutTitle(AppLanguage language) {
    return AppLocalization::value(AppText::aboutApp, language);
}

QString ApplicationMenu::settingsTitle(AppLanguage language) {
    return AppLocalization::value(AppText::settingsMenuItem, language);
}

QString ApplicationMenu::quitTitle(AppLanguage language) {
    return AppLocalization::value(AppText::quit, language);
}

ApplicationMenu::Installed ApplicationMenu::install(QMenuBar& menuBar, AppLanguage language,
                                                    AutoUpdateManager& autoUpdateManager, Handlers handlers) {
    // Alt+P opens it from the keyboard, wherever the focus is in the window.
    QMenu* menu = menuBar.addMenu(QStringLiteral("&Parlo Radoz"));
    // A tap of Alt takes the keyboard to the bar, a screen reader running or not.
    MenuBarAltTap::install(menuBar);
    menu->setObjectName(QStringLiteral("applicationMenu"));
    new LateAltFilter(*menu);

    QAction* about = menu->addAction(aboutTitle(language));
    about->setMenuRole(QAction::NoRole);
    QObject::connect(about, &QAction::triggered, menu, [run = handlers.about] {
        if (run) {
            run();
        }
    });

    QAction* update = menu->addAction(UpdateCheckTexts::checkForUpdatesTitle(language));
    update->setObjectName(QStringLiteral("checkForUpdates"));
    update->setMenuRole(QAction::NoRole);
    const auto refreshUpdate = [update, &autoUpdateManager] {
        update->setEnabled(autoUpdateManager.canCheckNow());
    };
    refreshUpdate();
    // Whether a check may start changes without notice (a check in flight): ask again on opening.
    QObject::connect(menu, &QMenu::aboutToShow, update, refreshUpdate);
    QObject::connect(&autoUpdateManager, &AutoUpdateManager::changed, update, refreshUpdate);
    QObject::connect(update, &QAction::triggered, &autoUpdateManager, &AutoUpdateManager::checkForUpdates);

    menu->addSeparator();
    QAction* settings = menu->addAction(settingsTitle(language));
    settings->setObjectName(QString::fromLatin1(kSettingsActionName));
    settings->setMenuRole(QAction::NoRole);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(settings, &QAction::triggered, menu, [run = handlers.settings] {
        if (run) {
            run();
        }
    });

    menu->addSeparator();
    QAction* quit = menu->addAction(quitTitle(language));
    quit->setMenuRole(QAction::NoRole);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, menu, [run = handlers.quit] {
        if (run) {
            run();
        }
    });
    return {*menu, *settings};
}

} // namespace vz
