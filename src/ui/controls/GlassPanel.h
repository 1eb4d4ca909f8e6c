#pragma once

#include <QWidget>

namespace vz {

// The raised glass panel (the capture card): `panel` fill, `strokeLight` outline, a thin inner
// highlight in screen blend and a soft `ambientShadow` below. The shadow comes from the shadow
// cache, so repainting costs a pixmap copy. The widget reserves room for the shadow as contents
// margins; children go in contentsRect().
class GlassPanel : public QWidget {
    Q_OBJECT

public:
    explicit GlassPanel(double cornerRadius = 22, double shadowRadius = 18, QWidget* parent = nullptr);

    QRectF panelRect() const;
    double cornerRadius() const { return m_cornerRadius; }
    double shadowRadius() const { return m_shadowRadius; }
    // The size the widget needs for a panel of `panelSize`.
    QSize sizeForPanel(const QSize& panelSize) const;

    // Paints a panel into `rect` (the shadow falls outside it): the shadow, then the glass.
    static void paint(QPainter& painter, const QRectF& rect, double cornerRadius, double shadowRadius,
                      double devicePixelRatio);
    static void paintShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double shadowRadius,
                            double devicePixelRatio);
    static void paintGlass(QPainter& painter, const QRectF& rect, double cornerRadius);
    // How far the shadow of a panel reaches past it on each side.
    static QMargins shadowMargins(double shadowRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    double m_shadowRadius;
};

} // namespace vz
