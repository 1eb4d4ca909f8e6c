#pragma once

#include <QWidget>

class QLabel;

namespace vz {

class StatusNotice;

// The library's placeholder when it lists nothing: a symbol, a title and a message, centred. The title
// is told to assistive tools as a notification whenever the placeholder appears or changes (the last
// recording deleted, a search or tag that finds nothing), so a screen reader hears why the list is
// gone wherever the keyboard went.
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
    StatusNotice* m_title;
    QLabel* m_message;
};

} // namespace vz
