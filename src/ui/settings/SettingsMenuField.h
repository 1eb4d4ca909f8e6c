#pragma once

#include "ui/controls/MenuPicker.h"

class QMenu;

namespace vz {

class Spinner;

// The field that opens one of the Settings menus (input, memo model): a symbol, the current
// choice and a chevron (a small spinner while the choices load) on a rounded control fill. It has
// no hover effect. Muted, it is disabled and drawn faint.
class SettingsMenuField : public MenuPicker {
    Q_OBJECT

public:
    struct Look {
        double opacity = 1;
        double fillOpacity = 1;
        double strokeOpacity = 1;
        double chevronOpacity = 1;
        bool mutedText = false;
    };
    static Look lookFor(bool muted);

    SettingsMenuField(const QString& symbol, QWidget* parent = nullptr);

    QMenu* itemMenu() const { return m_menu; }
    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    // Muted: disabled, faint, the symbol and text in the muted colour.
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    Look look() const { return lookFor(m_muted); }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Right before the menu opens; the owner fills it then.
    void aboutToOpen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    QString m_symbol;
    QString m_label;
    QMenu* m_menu;
    Spinner* m_spinner;
    bool m_muted = false;
    bool m_loading = false;
};

} // namespace vz
