#pragma once

#include <QWidget>

namespace vz {

class X11WindowList;

// A frameless, translucent tool window that stays above the others on every desktop and never
// takes focus: clicking it leaves the settings window active. Its alpha is the window opacity.
class PassiveOverlayPanel : public QWidget {
    Q_OBJECT

public:
    // `windows`, when given, is asked to keep the panel above and on all desktops each time it is
    // shown (the window manager forgets both when a window is unmapped).
    explicit PassiveOverlayPanel(X11WindowList* windows = nullptr);

    // The panel's one child, kept at the panel's size (a flight may make the panel smaller than
    // the card: the card is then cut, not squeezed).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Shows the panel without activating it, or raises it when shown.
    void orderFront();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    X11WindowList* m_windows;
    QWidget* m_content = nullptr;
};

} // namespace vz
