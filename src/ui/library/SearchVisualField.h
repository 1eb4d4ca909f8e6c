#pragma once

#include "core/text/AppLanguage.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vz {

// The library's search field: a magnifying glass, a plain text field and the "Ctrl+F" hint on a
// rounded, lightly filled rectangle. Its look does not change with focus.
class SearchVisualField : public QWidget {
    Q_OBJECT

public:
    SearchVisualField(AppLanguage language, QWidget* parent = nullptr);

    // The text field itself (object name "librarySearch").
    QLineEdit* field() const { return m_field; }
    QString text() const;
    // The hint's text in a language: the shortcut that focuses the field.
    static QString shortcutHint(AppLanguage language);

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    QLabel* m_symbol;
    QLineEdit* m_field;
    QLabel* m_hint;
};

} // namespace vz
