#pragma once

#include <QToolButton>

class QMenu;

namespace vz {

// A button that opens a menu of choices with a check mark at the chosen one (the microphone
// and model menus). Item texts are data: they are shown as written, "&" included.
class MenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr);

    // Replaces the items; `checked` is the index that gets the check mark (none when out of range).
    void setItems(const QStringList& items, int checked);
    QMenu* itemMenu() const { return m_menu; }
    void setLabel(const QString& text);

    QSize sizeHint() const override;

signals:
    void itemChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMenu* m_menu;
    QString m_label;
};

} // namespace vz
