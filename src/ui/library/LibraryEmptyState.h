#pragma once

#include <QWidget>

class QLabel;

namespace vz {

// The library's placeholder when it lists nothing: a symbol, a title and a message, centred.
class LibraryEmptyState : public QWidget {
    Q_OBJECT

public:
    LibraryEmptyState(const QString& systemImage, const QString& title, const QString& message,
                      QWidget* parent = nullptr);

    void setContent(const QString& systemImage, const QString& title, const QString& message);
    const QString& systemImage() const { return m_systemImage; }
    QString title() const;
    QString message() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QString m_systemImage;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace vz
