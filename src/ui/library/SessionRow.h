#pragma once

#include "core/records/ProcessingState.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace vz {

// Where a row's hover, selection and press springs stand (0 = off, 1 = on).
struct SessionRowMotion {
    double hover = 0;
    double selection = 0;
    double press = 0;
};

// One session of the library list, painted: the title over a detail line (date, duration, state),
// the wave icon or the state dot on the right, on a rounded background that shows hover and
// selection. The list paints rows; it holds no widget per row.
class SessionRow {
public:
    struct Content {
        QString title;
        QString date;
        QString duration;
        QString stateTitle;
        ProcessingState state = ProcessingState::idle;
        bool isSelected = false;
        // The row has the list's keyboard focus, shown as the focus ring on its outline.
        bool showsFocusRing = false;
    };

    // The detail line fitted to a width: the state title gives way first (elided, then left
    // out), then the date is elided; the duration always shows.
    struct DetailLine {
        QString date;
        QString duration;
        QString stateTitle;
    };
    static DetailLine fitDetailLine(const Content& content, double width);
    // The title as drawn in `width`: one line, the middle elided.
    static QString elidedTitle(const QString& title, double width);

    static QFont titleFont();
    static QFont detailFont();
    // The row's height: its content and padding, at least 70.
    static int height();
    static constexpr double kCornerRadius = 12;

    // Paints the row into `rect` (the row's own rectangle, scale applied about its centre).
    // `icon` is the wave icon or state dot to draw on the right, rendered from its widget.
    static void paint(QPainter& painter, const QRectF& rect, const Content& content,
                      const SessionRowMotion& motion, bool reduceMotion, QWidget* icon);
};

} // namespace vz
