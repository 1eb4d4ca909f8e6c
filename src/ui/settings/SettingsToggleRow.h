#pragma once

#include <QWidget>

namespace vz {

class Switch;
class ThemedLabel;

// A switch with its name and a one-line explanation; the whole row toggles it. A row whose
// switch cannot act says why in one more line and stays off.
class SettingsToggleRow : public QWidget {
    Q_OBJECT

public:
    SettingsToggleRow(const QString& title, const QString& detail, QWidget* parent = nullptr);

    Switch* toggle() const { return m_switch; }
    QString title() const;
    QString detail() const;
    // Disables the switch with `reason` under the detail; an empty reason enables it again.
    void setUnavailableReason(const QString& reason);
    QString unavailableReason() const;

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    ThemedLabel* m_title;
    ThemedLabel* m_detail;
    ThemedLabel* m_reason;
    Switch* m_switch;
};

} // namespace vz
