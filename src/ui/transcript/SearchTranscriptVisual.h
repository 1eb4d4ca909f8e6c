#pragma once

#include "core/text/AppLanguage.h"

#include <QWidget>

class QLineEdit;

namespace vz {

// The transcript's search field: a magnifier and a plain line edit in a capsule. The list
// follows every keystroke; the look does not change with focus or content.
class SearchTranscriptVisual : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 140;
    static constexpr int kIdealWidth = 190;
    static constexpr int kMaximumWidth = 240;

    explicit SearchTranscriptVisual(AppLanguage language, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* field() const { return m_field; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_field;
};

} // namespace vz
