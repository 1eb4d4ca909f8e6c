#pragma once

#include <QWidget>

namespace vz {

// One line of plain text that shrinks its font down to `minimumScaleFactor` before it elides,
// so a long title keeps its end visible as long as it can.
class ShrinkToFitLabel : public QWidget {
    Q_OBJECT

public:
    explicit ShrinkToFitLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setMinimumScaleFactor(double factor);
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);
    // The font size factor and text the current width gives.
    double fittedScale() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_minimumScaleFactor = 0.88;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace vz
