#pragma once

#include "core/text/AppLanguage.h"

#include <QWidget>

class QLabel;

namespace vz {

class SearchTranscriptVisual;

// The title "Transcript" and the search field: on one row when the title and the field at its
// ideal width fit beside each other, else the field on a second line at the leading edge.
class TranscriptHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowSpacing = 8;
    static constexpr int kLineSpacing = 10;

    explicit TranscriptHeader(AppLanguage language, QWidget* parent = nullptr);

    SearchTranscriptVisual* search() const { return m_search; }
    QLabel* title() const { return m_title; }
    // Hidden without a transcript.
    void setSearchShown(bool shown);
    bool isOneRow(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int titleWidth() const;
    void place();

    QLabel* m_title;
    SearchTranscriptVisual* m_search;
    bool m_searchShown = true;
};

} // namespace vz
