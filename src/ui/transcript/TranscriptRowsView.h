#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace vz {

class TranscriptRowModel;

// The transcript rows as one tall list without scrolling of its own: it is as high as all its
// rows, and the workspace column around it scrolls. Rows are selected with the mouse or the
// keyboard; Ctrl+C copies the selected rows' texts, one per line, exactly as stored.
class TranscriptRowsView : public QListView {
    Q_OBJECT

public:
    explicit TranscriptRowsView(TranscriptRowModel& model, QWidget* parent = nullptr);

    // The texts the copy command puts on the clipboard.
    QString selectedText() const;
    void copySelection() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TranscriptRowModel& m_model;
    // The keyboard's row while the focus is elsewhere.
    QPersistentModelIndex m_keyboardRow;
};

} // namespace vz
