#pragma once

#include <QScrollArea>

namespace vz {

// A scroll area that draws nothing of its own: the content shows the surface beneath, and the
// application's overlay scroll bars float over it while scrolling. `showsIndicator` false hides
// the bars entirely (scrolling still works).
class ThemedScrollArea : public QScrollArea {
    Q_OBJECT

public:
    ThemedScrollArea(Qt::Orientations axes, bool showsIndicator, QWidget* parent = nullptr);

    // Use instead of setWidget(), which makes the content paint an opaque background.
    void setContent(QWidget* content);
};

} // namespace vz
