#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vz {

// What the memo's sections share: a title above the content, 18 points of space below it and a
// hairline rule across the bottom.
class MemoSectionFrame : public QWidget {
    Q_OBJECT

public:
    QString title() const;

protected:
    MemoSectionFrame(const QString& title, QWidget* parent);

    QVBoxLayout* contentLayout() const { return m_layout; }
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QVBoxLayout* m_layout;
};

} // namespace vz
