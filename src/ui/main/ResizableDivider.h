#pragma once

#include "ui/main/PaneLayoutCalculator.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vz {

// The 8-wide strip between a side pane and the workspace. Dragging it edits the pane's preferred
// width: from the width shown when the button went down plus the pointer's travel in window
// coordinates (minus for the memo divider, whose pane lies to the right), clamped to the pane's
// bounds. While the button is down the owner is told which divider is active; on release the
// preferred width becomes the width the pane was last shown at.
class ResizableDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 8;
    static constexpr int kLineInset = 14;

    // How the divider reaches its owner's state.
    struct Binding {
        std::function<void(double)> setWidth;
        std::function<double()> effectiveWidth;
        std::function<void(std::optional<ResizableDividerEdge>)> setActiveEdge;
    };

    ResizableDivider(ResizableDividerEdge edge, double minWidth, double maxWidth, Binding binding,
                     QWidget* parent = nullptr);

    ResizableDividerEdge edge() const { return m_edge; }
    bool isDragging() const { return m_startLocationInWindow.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ResizableDividerEdge m_edge;
    double m_minWidth;
    double m_maxWidth;
    Binding m_binding;
    std::optional<double> m_startLocationInWindow;
    double m_startWidth = 0;
};

} // namespace vz
