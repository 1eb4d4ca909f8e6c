#pragma once

#include <QWidget>

namespace vz {

class SymbolView;
class ThemedLabel;

// A centred symbol, title and message for an empty pane. Read out as one element.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSymbolSize = 34;
    static constexpr int kMessageMaximumWidth = 380;

    EmptyStateView(const QString& title, const QString& systemImage, const QString& message,
                   QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    void setTexts(const QString& title, const QString& message);
    void setSystemImage(const QString& systemImage);

private:
    SymbolView* m_symbol;
    ThemedLabel* m_title;
    ThemedLabel* m_message;
};

} // namespace vz
