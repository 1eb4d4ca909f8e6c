#pragma once

#include "ui/main/PaneLayoutCalculator.h"
#include "ui/main/WorkspaceAreas.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QVariantAnimation;

namespace vz {

class AppLiquidGlassBackground;
class AppModel;
class BusyFlag;
class LibraryPane;
class MainToolbar;
class MainWorkspace;
class MemoPane;
class ResizableDivider;

// The main window's content: the library, the recording workspace and the memo side by side under
// a toolbar, each side pane with its divider. Pane widths follow PaneLayoutCalculator; positions
// are rounded from the running sum of the unrounded widths, so panes, dividers and insets fill
// the width exactly. Hiding a side pane destroys it; showing it again builds a new one at the
// kept preferred width. The model's banner message shows here as one alert at a time, over this
// window or over the program's window in use when it comes; alerts queued behind it follow in turn.
class ContentView : public QWidget {
    Q_OBJECT
public:
    // The side panes slide and fade with this spring when shown or hidden, whatever the
    // reduce-motion setting; the toolbar toggles flip their flag inside the toggle spring.
    static constexpr double kVisibilitySpringResponse = 0.32;
    static constexpr double kVisibilitySpringDamping = 0.84;

    ContentView(AppModel& model, QWidget* parent = nullptr);
    ~ContentView() override;

    // The model's areas the workspace works with, and `busy` for the model's busy flag.
    static WorkspaceAreas workspaceAreas(AppModel& model, const BusyFlag& busy);

    bool showsLibrary() const { return m_showsLibrary; }
    bool showsMemo() const { return m_showsMemo; }
    double sidebarWidth() const { return m_sidebarWidth; }
    double inspectorWidth() const { return m_inspectorWidth; }
    std::optional<ResizableDividerEdge> resizingEdge() const { return m_resizingEdge; }

    // The toolbar's two toggles.
    void setShowsLibrary(bool shows);
    void setShowsMemo(bool shows);

    // The layout rule for the current width and state, unrounded.
    PaneLayout currentLayout() const;
    bool isAnimatingPanes() const;
    // Ends a running show or hide at once (screenshots, tests).
    void finishPaneAnimation();

    // The window's Settings... command, handed to the library pane's gear.
    void setSettingsAction(QAction* action);

    MainToolbar* toolbar() const { return m_toolbar; }
    LibraryPane* libraryPane() const { return m_library; }
    MainWorkspace* workspacePane() const { return m_workspace; }
    MemoPane* memoPane() const { return m_memo; }
    ResizableDivider* libraryDivider() const { return m_libraryDivider; }
    ResizableDivider* memoDivider() const { return m_memoDivider; }
    QMessageBox* bannerBox() const { return m_bannerBox; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The five slot widths left to right: library, its divider, workspace, memo divider, memo.
    struct Slots {
        double library = 0;
        double libraryDivider = 0;
        double workspace = 0;
        double memoDivider = 0;
        double memo = 0;
    };
    enum class Motion {
        steady,
        appearing,
        disappearing,
    };

    Slots targetSlots() const;
    Slots shownSlots() const;
    void startPaneAnimation(Slots from);
    void endPaneAnimation();
    void relayout();
    void ensureLibrary();
    void ensureMemo();
    void setPreferredWidth(ResizableDividerEdge edge, double width);
    void setResizingEdge(std::optional<ResizableDividerEdge> edge);
    void showBanner();
    // The window a new alert belongs to; none while nothing of the program is on screen to hold it.
    QWidget* alertOwner() const;

    AppModel& m_model;
    BusyFlag* m_busy;
    AppLiquidGlassBackground* m_background;
    MainToolbar* m_toolbar;
    MainWorkspace* m_workspace;
    LibraryPane* m_library = nullptr;
    MemoPane* m_memo = nullptr;
    ResizableDivider* m_libraryDivider = nullptr;
    ResizableDivider* m_memoDivider = nullptr;

    bool m_showsLibrary = true;
    bool m_showsMemo = true;
    double m_sidebarWidth = 280;
    double m_inspectorWidth = 320;
    std::optional<ResizableDividerEdge> m_resizingEdge;

    QVariantAnimation* m_paneAnimation;
    double m_paneProgress = 1;
    Slots m_animationFrom;
    Motion m_libraryMotion = Motion::steady;
    Motion m_memoMotion = Motion::steady;

    QPointer<QMessageBox> m_bannerBox;
    QPointer<QAction> m_settingsAction;
    bool m_answeringBanner = false;
};

} // namespace vz
