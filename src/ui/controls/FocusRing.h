#pragma once

#include <QObject>

class QPainter;
class QPainterPath;
class QWidget;

namespace vz {

// Keyboard focus as a desktop shows it: a ring in the accent colour around a control that the
// keyboard moved to (Tab, Shift+Tab, a shortcut, the arrows of a strip), and none after a
// click. A window that loses and regains activation, or a menu that opens and closes, keeps the
// ring as it was. The painted controls call `track` once and `paint` from their paintEvent.
class FocusRing : public QObject {
    Q_OBJECT

public:
    static constexpr double kWidth = 2;

    // Follows `widget`'s focus from now on and repaints it when its ring comes or goes.
    static void track(QWidget* widget);
    // Whether `widget` shows its ring now: it has the focus and the keyboard brought it.
    static bool isShown(const QWidget* widget);
    // Whether the keyboard brought `widget` where it is as its window's focus widget: the ring it shows
    // whenever its window has the keyboard, also while an alert over the window has it for now.
    static bool isKept(const QWidget* widget);
    // Strokes `outline` as the ring, when `widget` shows one.
    static void paint(QPainter& painter, const QPainterPath& outline, const QWidget* widget);
    // Strokes `outline` as the ring whatever the focus: for a part of a control that the control
    // paints itself (a row of a list), once the control has asked `isShown`.
    static void stroke(QPainter& painter, const QPainterPath& outline);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget* widget);

    bool m_byKeyboard = false;
};

} // namespace vz
