#pragma once

#include <QAccessibleWidget>
#include <QWidgetList>

class QAbstractScrollArea;

namespace vz {

// A scroll area as assistive tools see it: its viewport, each scroll bar's container while that bar
// shows, and the corner widget while it shows. The list changes as the bars show and hide, often
// between a screen reader's count of the children and its request for one of them, so a child asked
// for by an index the list no longer has is no child, never a read past the list's end.
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area);

    bool isValid() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QAbstractScrollArea* area() const;
    QWidgetList shownChildren() const;
};

} // namespace vz
