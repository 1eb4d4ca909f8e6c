#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vz {

class ThemedLabel;

// One titled card of the Settings column: an accent symbol and the title above a rounded card
// that holds the caller's content.
class SettingsSection : public QWidget {
    Q_OBJECT

public:
    SettingsSection(const QString& title, const QString& icon, QWidget* parent = nullptr);

    QString title() const;
    const QString& icon() const { return m_icon; }
    // Where the caller puts the section's content (spacing 10).
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    ThemedLabel* m_title;
    QWidget* m_card;
    QVBoxLayout* m_contentLayout;
};

} // namespace vz
