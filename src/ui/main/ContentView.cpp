/*
 * Lays out the main window's content: the toolbar across the top, then the library pane, its
 * divider, the workspace, the memo divider and the memo pane side by side, over a glass
 * background. Widths come from PaneLayoutCalculator, given the window width, which side panes
 * show, the preferred widths set by the dividers and the edge being dragged. Showing or hiding a
 * side pane records the current slots, flips the flag and runs a QVariantAnimation shaped by the
 * visibility spring. relayout interpolates the slots from the recorded start to the target while
 * the moving pane fades and slides, and endPaneAnimation deletes panes that left. Model banner
 * messages appear one at a time as a window-modal message box.
 */
#include "ui/main/ContentView.h"
#include "ui/controls/ModalAlert.h"
#include "ui/controls/ReadingOrder.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "ui/library/LibraryPane.h"
#include "ui/controls/BusyFlag.h"
#include "ui/main/MainToolbar.h"
#include "ui/main/MainWorkspace.h"
#include "ui/main/ResizableDivider.h"
#include "ui/memo/MemoPane.h"
#include "ui/theme/Spring.h"
#include "ui/window/AppLiquidGlassBackground.h"
#include "ui/window/PaneSurface.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace vz {

namespace {

// The spring's duration sets the animation's length, and its progress reshapes the animation's
// linear 0…1 value.
constexpr Spring kVisibilitySpring{ContentView::kVisibilitySpringResponse,
                                   ContentView::kVisibilitySpringDamping};

double mix(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// No opacity removes the effect entirely, so a steady pane paints without one. Otherwise the
// widget's existing opacity effect is reused or one is created, and the value is clamped to 0…1.
void setFade(QWidget* widget, std::optional<double> opacity) {
    if (!widget) {
        return;
    }
    if (!opacity) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(*opacity, 0.0, 1.0));
}

} // namespace

// The busy flag is created in the initialiser list, before the panes that take it in the body.
ContentView::ContentView(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_busy(BusyFlag::following(model, this)),
      m_paneAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("contentView"));
    m_background = new AppLiquidGlassBackground(this);
    m_toolbar = new MainToolbar(model.appLanguage(), this);
    m_workspace = new MainWorkspace(workspaceAreas(model, *m_busy), this);
    m_workspace->setObjectName(QStringLiteral("workspacePane"));
    paneSurface(m_workspace);
    // Side panes and their dividers are built here. After a hide deletes them, the same calls
    // rebuild them when the pane is shown again.
    ensureLibrary();
    ensureMemo();

    connect(m_toolbar, &MainToolbar::libraryToggled, this, [this] { setShowsLibrary(!m_showsLibrary); });
    connect(m_toolbar, &MainToolbar::memoToggled, this, [this] { setShowsMemo(!m_showsMemo); });
    connect(m_toolbar, &MainToolbar::storageRequested, this,
            [this] { m_model.library().revealLocalStorage(); });

    m_paneAnimation->setStartValue(0.0);
    m_paneAnimation->setEndValue(1.0);
    m_paneAnimation->setDuration(kVisibilitySpring.durationMilliseconds());
    connect(m_paneAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Values emitted while the animation is not running are ignored, so only a live run moves
        // m_paneProgress.
        if (m_paneAnimation->state() != QAbstractAnimation::Running) {
            return;
        }
        m_paneProgress = kVisibilitySpring.progress(value.toDouble());
        relayout();
    });
    connect(m_paneAnimation, &QVariantAnimation::finished, this, &ContentView::endPaneAnimation);

    connect(&model, &AppModel::bannerMessageChanged, this, &ContentView::showBanner);
    relayout();
}

WorkspaceAreas ContentView::workspaceAreas(AppModel& model, const BusyFlag& busy) {
    return {model.library(),    model.recording(), model.playback(),    model.readiness(),
            model.harnesses(),  model.memos(),     model.speechModel(), busy,
            model.appLanguage()};
}

// The message box is deleted explicitly, since its parent may be another window rather than this
// view.
ContentView::~ContentView() {
    delete m_bannerBox.data();
    // The panes read the busy flag until they go; the flag, a child of this view, goes after them.
    delete m_workspace;
    delete m_library;
    delete m_memo;
}

// Kept so that a library pane rebuilt later by ensureLibrary receives the action too.
void ContentView::setSettingsAction(QAction* action) {
    m_settingsAction = action;
    if (m_library) {
        m_library->setSettingsAction(action);
    }
}

// Each part is made only if missing. The divider's callbacks store a preferred width, report the
// width actually laid out and mark the edge being dragged.
void ContentView::ensureLibrary() {
    if (!m_library) {
        m_library =
            new LibraryPane(m_model.library(), m_model.recording(), *m_busy, m_model.appLanguage(), this);
        m_library->setObjectName(QStringLiteral("libraryPane"));
        m_library->setSettingsAction(m_settingsAction);
        paneSurface(m_library);
        m_library->show();
    }
    if (!m_libraryDivider) {
        m_libraryDivider = new ResizableDivider(
            ResizableDividerEdge::leadingPane, PaneLayoutCalculator::kLibraryMinimum,
            PaneLayoutCalculator::kLibraryMaximum,
            {.setWidth =
                 [this](double width) { setPreferredWidth(ResizableDividerEdge::leadingPane, width); },
             .effectiveWidth = [this] { return currentLayout().sidebarWidth; },
             .setActiveEdge = [this](auto edge) { setResizingEdge(edge); }},
            this);
        m_libraryDivider->show();
    }
}

void ContentView::ensureMemo() {
    if (!m_memo) {
        m_memo = new MemoPane(m_model.library(), m_model.harnesses(), m_model.appLanguage(), this);
        m_memo->setObjectName(QStringLiteral("memoPane"));
        paneSurface(m_memo);
        m_memo->show();
    }
    if (!m_memoDivider) {
        m_memoDivider = new ResizableDivider(
            ResizableDividerEdge::trailingPane, PaneLayoutCalculator::kMemoMinimum,
            PaneLayoutCalculator::kMemoMaximum,
            {.setWidth =
                 [this](double width) { setPreferredWidth(ResizableDividerEdge::trailingPane, width); },
             .effectiveWidth = [this] { return currentLayout().inspectorWidth; },
             .setActiveEdge = [this](auto edge) { setResizingEdge(edge); }},
            this);
        m_memoDivider->show();
    }
}

// Computed fresh on every call from the window width and current state; nothing is cached.
PaneLayout ContentView::currentLayout() const {
    return PaneLayoutCalculator::layout(width(), m_showsLibrary, m_showsMemo, m_sidebarWidth,
                                        m_inspectorWidth, m_resizingEdge);
}

// A divider takes its width only while its pane is shown. The pane widths themselves come from the
// calculator.
ContentView::Slots ContentView::targetSlots() const {
    const PaneLayout layout = currentLayout();
    const double divider = PaneLayoutCalculator::kDividerWidth;
    return {layout.sidebarWidth, m_showsLibrary ? divider : 0, layout.workspaceWidth,
            m_showsMemo ? divider : 0, layout.inspectorWidth};
}

// Example: a library slot going from 0 to 240 shows as 120 at progress 0.5.
ContentView::Slots ContentView::shownSlots() const {
    const Slots target = targetSlots();
    if (!isAnimatingPanes()) {
        return target;
    }
    const Slots& from = m_animationFrom;
    const double p = m_paneProgress;
    return {mix(from.library, target.library, p), mix(from.libraryDivider, target.libraryDivider, p),
            mix(from.workspace, target.workspace, p), mix(from.memoDivider, target.memoDivider, p),
            mix(from.memo, target.memo, p)};
}

bool ContentView::isAnimatingPanes() const {
    return m_libraryMotion != Motion::steady || m_memoMotion != Motion::steady;
}

void ContentView::setShowsLibrary(bool shows) {
    if (shows == m_showsLibrary) {
        return;
    }
    // The start is captured before the flag flips, so a toggle in the middle of a run starts from
    // where the panes stand instead of jumping.
    const Slots from = shownSlots();
    m_showsLibrary = shows;
    if (shows) {
        ensureLibrary();
    }
    // Showing rebuilds a pane deleted by an earlier hide. Hiding keeps the pane until
    // endPaneAnimation deletes it.
    m_libraryMotion = shows ? Motion::appearing : Motion::disappearing;
    m_toolbar->setPaneVisibility(m_showsLibrary, m_showsMemo);
    startPaneAnimation(from);
}

void ContentView::setShowsMemo(bool shows) {
    if (shows == m_showsMemo) {
        return;
    }
    const Slots from = shownSlots();
    m_showsMemo = shows;
    if (shows) {
        ensureMemo();
    }
    m_memoMotion = shows ? Motion::appearing : Motion::disappearing;
    m_toolbar->setPaneVisibility(m_showsLibrary, m_showsMemo);
    startPaneAnimation(from);
}

void ContentView::startPaneAnimation(Slots from) {
    // Any running animation is stopped first. A view that is not visible jumps straight to the end
    // state, which also deletes leaving panes.
    m_paneAnimation->stop();
    // Nothing to watch while the window is not on screen.
    if (!isVisible()) {
        endPaneAnimation();
        return;
    }
    m_animationFrom = from;
    m_paneProgress = 0;
    // Lays the panes out at the start slots before the first frame.
    relayout();
    m_paneAnimation->start();
}

void ContentView::finishPaneAnimation() {
    if (isAnimatingPanes()) {
        endPaneAnimation();
    }
}

// Deletes each pane and divider whose motion was disappearing, then marks both motions steady so
// shownSlots returns the target. The fades are removed and the final layout is applied.
void ContentView::endPaneAnimation() {
    m_paneAnimation->stop();
    m_paneProgress = 1;
    if (m_libraryMotion == Motion::disappearing) {
        delete m_library;
        m_library = nullptr;
        delete m_libraryDivider;
        m_libraryDivider = nullptr;
    }
    if (m_memoMotion == Motion::disappearing) {
        delete m_memo;
        m_memo = nullptr;
        delete m_memoDivider;
        m_memoDivider = nullptr;
    }
    m_libraryMotion = Motion::steady;
    m_memoMotion = Motion::steady;
    setFade(m_library, std::nullopt);
    setFade(m_memo, std::nullopt);
    relayout();
}

// Stores only the preferred width; the calculator decides the width actually used.
void ContentView::setPreferredWidth(ResizableDividerEdge edge, double width) {
    (edge == ResizableDividerEdge::leadingPane ? m_sidebarWidth : m_inspectorWidth) = width;
    relayout();
}

// A set edge ends any running pane animation at once, so the drag works on final widths.
void ContentView::setResizingEdge(std::optional<ResizableDividerEdge> edge) {
    // Nothing animates during a drag.
    if (edge) {
        finishPaneAnimation();
    }
    m_resizingEdge = edge;
    relayout();
}

void ContentView::relayout() {
    m_background->setGeometry(rect());
    m_background->lower();
    m_toolbar->setGeometry(0, 0, width(), MainToolbar::kHeight);

    const int top = MainToolbar::kHeight;
    // The height under the toolbar, less the outer inset, floored at zero.
    const int paneHeight = std::max(height() - top - static_cast<int>(PaneLayoutCalculator::kOuterInset), 0);
    const Slots shown = shownSlots();
    const Slots target = targetSlots();
    // Positions come from the running sum of the unrounded widths, so rounding never leaves a
    // gap or an overlap between neighbours.
    double x = PaneLayoutCalculator::kOuterInset;
    // Example: x = 10 and a library width of 240.4 give [10, 250] with x = 250.4. A divider of 1.3
    // then gives [250, 252], because 251.7 rounds to 252. Each left edge equals the previous right
    // edge.
    const auto slot = [&x](double width) {
        const int left = static_cast<int>(std::lround(x));
        x += width;
        return std::pair{left, static_cast<int>(std::lround(x))};
    };
    const auto [libraryLeft, libraryRight] = slot(shown.library);
    const auto [libraryDividerLeft, libraryDividerRight] = slot(shown.libraryDivider);
    const auto [workspaceLeft, workspaceRight] = slot(shown.workspace);
    const auto [memoDividerLeft, memoDividerRight] = slot(shown.memoDivider);
    const auto [memoLeft, memoRight] = slot(shown.memo);

    // A side pane coming or going keeps its full width and slides under its edge of the window.
    const double progress = std::clamp(m_paneProgress, 0.0, 1.0);
    if (m_library) {
        int width = libraryRight - libraryLeft;
        if (m_libraryMotion != Motion::steady) {
            // A moving pane keeps the larger of its start and target widths and stays anchored at
            // its slot's right edge. While appearing from 0 to 240 it stays 240 wide and slides in
            // from the window's leading edge.
            width = static_cast<int>(std::lround(std::max(m_animationFrom.library, target.library)));
            setFade(m_library, m_libraryMotion == Motion::appearing ? progress : 1 - progress);
        }
        m_library->setGeometry(libraryRight - width, top, width, paneHeight);
    }
    if (m_libraryDivider) {
        m_libraryDivider->setGeometry(libraryDividerLeft, top, libraryDividerRight - libraryDividerLeft,
                                      paneHeight);
    }
    // The workspace also receives its unrounded width.
    m_workspace->setPaneWidth(shown.workspace);
    m_workspace->setGeometry(workspaceLeft, top, workspaceRight - workspaceLeft, paneHeight);
    if (m_memoDivider) {
        m_memoDivider->setGeometry(memoDividerLeft, top, memoDividerRight - memoDividerLeft, paneHeight);
    }
    if (m_memo) {
        int width = memoRight - memoLeft;
        if (m_memoMotion != Motion::steady) {
            // The memo pane is anchored at its slot's left edge instead, so it slides under the
            // trailing edge.
            width = static_cast<int>(std::lround(std::max(m_animationFrom.memo, target.memo)));
            setFade(m_memo, m_memoMotion == Motion::appearing ? progress : 1 - progress);
        }
        m_memo->setGeometry(memoLeft, top, width, paneHeight);
    }
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Devices and accesses may have changed while the window was away.
    if (!event->spontaneous()) {
        m_model.refreshAudioInputs();
        m_model.refreshPermissions();
    }
    // A banner that waited because no owner window was on screen can open now.
    showBanner();
}

QWidget* ContentView::alertOwner() const {
    // An alert raised while the user works in another of the program's windows (Settings) comes
    // over that one: over this window it would pull this window above the one in use.
    QWidget* active = QApplication::activeWindow();
    // Climbs from a dialog to the window that owns it.
    while (active != nullptr && active->windowType() == Qt::Dialog && active->parentWidget() != nullptr) {
        active = active->parentWidget()->window();
    }
    if (active != nullptr && active != window() && active->windowType() == Qt::Window &&
        active->isVisible()) {
        return active;
    }
    return isVisible() ? window() : nullptr;
}

void ContentView::showBanner() {
    const std::optional<QString>& message = m_model.bannerMessage();
    if (!message) {
        // Closing the open box with Ok runs its finished handler like any other close.
        if (m_bannerBox) {
            m_bannerBox->done(QMessageBox::Ok);
        }
        return;
    }
    if (m_bannerBox) {
        // A changed message updates the open box in place.
        m_bannerBox->setText(*message);
        return;
    }
    // The next alert waits until the one being answered has closed and given its window back.
    if (m_answeringBanner) {
        return;
    }
    // A banner raised before the window is on screen waits for it.
    QWidget* owner = alertOwner();
    if (owner == nullptr) {
        return;
    }
    const AppLanguage language = m_model.appLanguage();
    auto* box = new QMessageBox(owner);
    box->setObjectName(QStringLiteral("bannerBox"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(AppLocalization::value(AppText::appTitle, language));
    box->setTextFormat(Qt::PlainText);
    box->setText(*message);
    QPushButton* ok = box->addButton(AppLocalization::value(AppText::ok, language), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    // Enter and Escape both press OK.
    box->setEscapeButton(ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_bannerBox = box;
    // Every way of closing the alert acknowledges the message; an alert waiting behind it opens
    // on the next turn, after the closed one has handed the keyboard back to its window.
    connect(box, &QDialog::finished, this, [this, box] {
        if (m_bannerBox == box) {
            m_bannerBox = nullptr;
        }
        box->deleteLater();
        // While the model clears the message, the flag makes the showBanner triggered by that
        // change return early. A message still waiting afterwards opens on the next event-loop
        // turn.
        m_answeringBanner = true;
        m_model.setBannerMessage(std::nullopt);
        m_answeringBanner = false;
        if (m_model.bannerMessage()) {
            QTimer::singleShot(0, this, &ContentView::showBanner);
        }
    });
    ModalAlert::open(box);
}

bool ContentView::focusNextPrevChild(bool next) {
    // Tab follows the window's reading order, also through rows and panes built after the rest.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace vz
