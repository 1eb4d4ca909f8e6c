#pragma once

#include <QStringList>
#include <QWidget>

class QAccessibleInterface;

namespace vz {

// The memo's tag chips in a grid of equal columns: as many columns of at least 88 points as fit,
// 8 points apart, filled left to right and row by row. A chip is one line; a tag longer than its
// column is cut with an ellipsis. Empty tags are left out; a repeated tag shows each time. A
// screen reader finds the grid as a list whose items are the chips, each with its whole tag.
class FlowLayout : public QWidget {
    Q_OBJECT

public:
    // Its interface for assistive tools; installed with the program's others at start-up.
    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

    static constexpr int kMinimumColumnWidth = 88;
    static constexpr int kSpacing = 8;

    explicit FlowLayout(const QStringList& items, QWidget* parent = nullptr);

    // The number of columns for `width`: the most of at least 88 points that fit, at least one.
    static int columnCount(int width);
    static double columnWidth(int width);

    const QStringList& items() const { return m_items; }
    // The chip texts as drawn at the current width.
    QStringList shownTexts() const;
    // Where chip `index` is drawn, in this widget's coordinates.
    QRectF itemRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int chipHeight() const;
    QString shownText(const QString& item, double columnWidth) const;

    QStringList m_items;
};

} // namespace vz
