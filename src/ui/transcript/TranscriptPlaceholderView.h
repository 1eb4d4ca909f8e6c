#pragma once

#include <QWidget>

class QLabel;

namespace vz {

// The card the transcript shows instead of rows: a symbol, a title and a message, centred.
// `EmptyTranscriptView` and `TranscriptNoResultsView` differ only in these three.
class TranscriptPlaceholderView : public QWidget {
    Q_OBJECT

public:
    QString title() const;
    QString message() const;
    QString symbol() const { return m_symbol; }

protected:
    // Whether a screen reader is told of the card as it appears, wherever the keyboard is: a search
    // that matches nothing is news to a user who cannot see the rows go; a transcript not made yet is
    // read where it stands.
    enum class Told { never, messageAsItShows };

    TranscriptPlaceholderView(const QString& symbol, const QString& title, const QString& message, Told told,
                              QWidget* parent);

    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    QString m_symbol;
    QLabel* m_symbolLabel;
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace vz
