// Keyboard focus: every stop that Tab reaches in the main window and in the Settings window,
// each pictured while it has the focus, in reading order.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "app/updater/AutoUpdateManager.h"
#include "ui/controls/ReadingOrder.h"
#include "ui/library/SessionListView.h"
#include "ui/main/ContentView.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>

#include <vector>

namespace vz::screens {

namespace {

constexpr int kColumns = 5;
constexpr int kRoom = 10;

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

struct Tile {
    QPixmap picture;
    QString name;
};

// Shows `root` as a window of its own, tabs once round it and pictures each stop with a little of
// what surrounds it.
std::vector<Tile> tabRound(QWidget* root, QSize size) {
    root->resize(size);
    root->show();
    root->activateWindow();
    QApplication::setActiveWindow(root);
    QElapsedTimer timer;
    timer.start();
    while (!root->isActiveWindow() && timer.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle(300);
    // From nothing focused, the first step lands on the window's first control.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    std::vector<Tile> tiles;
    QWidget* first = nullptr;
    for (int step = 0; step < 80 && ReadingOrder::moveFocus(root, true); ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || focused == first) {
            break;
        }
        if (first == nullptr) {
            first = focused;
        }
        settle(30);
        QRect shown(focused->mapTo(root, QPoint(0, 0)), focused->size());
        // The session list shows its focus on one row: picture that row, not the whole list.
        if (auto* list = qobject_cast<SessionListView*>(focused);
            list != nullptr && list->focusedRow() >= 0) {
            const QRect row = list->rowRect(list->focusedRow()).intersected(list->viewport()->rect());
            shown = QRect(list->viewport()->mapTo(root, row.topLeft()), row.size());
        }
        const QRect area = shown.adjusted(-kRoom, -kRoom, kRoom, kRoom);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focused);
        tiles.push_back({root->grab(area.intersected(root->rect())),
                         accessible != nullptr ? accessible->text(QAccessible::Name) : QString()});
    }
    root->hide();
    return tiles;
}

QWidget* tilePage(const std::vector<Tile>& tiles) {
    auto* page = new QWidget;
    // The application palette's window colour for the appearance being pictured.
    page->setAutoFillBackground(true);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const Tile& tile : tiles) {
        auto* picture = new QLabel(page);
        picture->setPixmap(tile.picture);
        auto* name = new QLabel(QStringLiteral("%1. %2").arg(index + 1).arg(tile.name), page);
        name->setFont(textStyleFont(TextStyle::caption));
        const int row = (index / kColumns) * 2;
        grid->addWidget(picture, row, index % kColumns, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(name, row + 1, index % kColumns, Qt::AlignLeft | Qt::AlignTop);
        ++index;
    }
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

QWidget* mainWindowFocus(AppLanguage language) {
    auto* owner = new QObject;
    AppModel& model = makeDemoModel(language, owner);
    auto* content = new ContentView(model);
    const std::vector<Tile> tiles = tabRound(content, {1320, 820});
    delete content;
    QWidget* page = tilePage(tiles);
    owner->setParent(page);
    return page;
}

QWidget* settingsFocus(AppLanguage language) {
    auto* owner = new QObject;
    AppModel& model = makeDemoModel(language, owner);
    auto* updates = new AutoUpdateManager(
        std::nullopt, [] { return nullptr; }, owner);
    auto* view = new SettingsView(SettingsWindow::viewSources(model), *updates);
    const std::vector<Tile> tiles = tabRound(view, {460, 680});
    delete view;
    QWidget* page = tilePage(tiles);
    owner->setParent(page);
    return page;
}

const ScreenPageRegistration kMainWindow{{"focus-main-window", {1320, 900}, mainWindowFocus}};
const ScreenPageRegistration kSettings{{"focus-settings", {1320, 700}, settingsFocus}};

} // namespace

} // namespace vz::screens
