// Pages of the library pane: the demo library (with a recording of today and data that carries
// markup and ampersands), a search without results, a tag filter, an empty library, the delete
// confirmation and the pane at its narrowest.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "ui/library/FilterChipButton.h"
#include "ui/library/FilterStrip.h"
#include "ui/library/LibraryPane.h"
#include "ui/library/SearchVisualField.h"
#include "ui/library/SessionListModel.h"
#include "ui/controls/BusyFlag.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <chrono>

namespace vz::screens {

namespace {

// Two more recordings, started this morning, in front of the demo ones.
AppModel& libraryModel(AppLanguage language, QObject* owner) {
    AppModel& model = makeDemoModel(language, owner);
    const DateTime now = model.now();
    const std::pair<const char*, std::chrono::minutes> added[] = {
        {"<b>Q3</b> & plans: a long title that needs its middle left out", std::chrono::minutes(95)},
        {"Stand-up", std::chrono::minutes(40)},
    };
    for (const auto& [title, before] : added) {
        RecordingSession session;
        session.id = Uuid::generate();
        session.title = title;
        session.startedAt = now - before;
        session.endedAt = session.startedAt + std::chrono::minutes(12);
        session.duration = 12 * 60 + 7;
        session.state = ProcessingState::recorded;
        model.library().updateSession(session);
    }
    return model;
}

QWidget* panePage(AppLanguage language, int width, const std::function<void(LibraryPane&)>& prepare = {}) {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    AppModel& model = libraryModel(language, page);
    auto* pane = new LibraryPane(model.library(), model.recording(), *BusyFlag::following(model, &model),
                                 model.appLanguage(), page);
    pane->setFixedWidth(width);
    layout->addWidget(pane);
    layout->addStretch(1);
    if (prepare) {
        prepare(*pane);
    }
    return page;
}

QWidget* buildLibrary(AppLanguage language) {
    return panePage(language, 300);
}

QWidget* buildNoResults(AppLanguage language) {
    return panePage(language, 300, [](LibraryPane& pane) { pane.searchField()->field()->setText("zzz"); });
}

QWidget* buildTagFilter(AppLanguage language) {
    return panePage(language, 300, [](LibraryPane& pane) {
        for (auto* chip : pane.filterStrip()->chips()) {
            if (chip->label().startsWith(QStringLiteral("Budget"))) {
                chip->click();
            }
        }
    });
}

QWidget* buildEmptyLibrary(AppLanguage language) {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    AppModel& model = makeDemoModel(language, page);
    while (!model.library().sessions().empty()) {
        model.library().deleteSession(model.library().sessions().front().id);
    }
    model.flushSessionSaves();
    auto* pane = new LibraryPane(model.library(), model.recording(), *BusyFlag::following(model, &model),
                                 model.appLanguage(), page);
    pane->setFixedWidth(300);
    layout->addWidget(pane);
    layout->addStretch(1);
    return page;
}

QWidget* buildDeleteBox(AppLanguage language) {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    AppModel& model = libraryModel(language, page);
    auto* pane = new LibraryPane(model.library(), model.recording(), *BusyFlag::following(model, &model),
                                 model.appLanguage(), page);
    pane->setFixedWidth(300);
    layout->addWidget(pane);
    // The recording whose title carries markup and an ampersand, which the box shows as typed.
    pane->confirmDeletion(model.library().sessions()[1]);
    // Drawn beside the pane: the picture holds one widget, not the window-modal box.
    if (QMessageBox* box = pane->deleteConfirmation()) {
        box->adjustSize();
        auto* picture = new QLabel(page);
        picture->setPixmap(box->grab());
        layout->addWidget(picture, 0, Qt::AlignTop);
    }
    layout->addStretch(1);
    return page;
}

// A library with many tags, its strip turned on by an ordinary (vertical) mouse wheel.
QWidget* buildManyTagsScrolled(AppLanguage language) {
    return panePage(language, 300, [](LibraryPane& pane) {
        std::vector<QString> tags;
        for (int i = 1; i <= 27; ++i) {
            tags.push_back(QStringLiteral("Tag %1").arg(i));
        }
        FilterStrip* strip = pane.filterStrip();
        strip->setFilters(tags);
        QTimer::singleShot(150, strip, [strip] {
            QWidget* viewport = strip->findChild<QScrollArea*>()->viewport();
            for (int step = 0; step < 4; ++step) {
                const QPointF at(20, viewport->height() / 2.0);
                QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(viewport, &wheel);
            }
        });
    });
}

QWidget* buildNarrow(AppLanguage language) {
    return panePage(language, 220);
}

const ScreenPageRegistration kLibrary{{"library-pane", {320, 760}, buildLibrary}};
const ScreenPageRegistration kNoResults{{"library-no-results", {320, 520}, buildNoResults}};
const ScreenPageRegistration kTagFilter{{"library-tag-filter", {320, 600}, buildTagFilter}};
const ScreenPageRegistration kEmpty{{"library-empty", {320, 520}, buildEmptyLibrary}};
const ScreenPageRegistration kDeleteBox{{"library-delete-box", {820, 560}, buildDeleteBox}};
const ScreenPageRegistration kNarrow{{"library-narrow", {240, 760}, buildNarrow}};
const ScreenPageRegistration kManyTags{
    {"library-many-tags-scrolled", {320, 520}, buildManyTagsScrolled, 900}};

} // namespace

} // namespace vz::screens
