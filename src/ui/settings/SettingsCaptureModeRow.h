#pragma once

#include "core/text/AppLanguage.h"

#include <QAbstractButton>

class QAccessibleInterface;

namespace vz {

class SpringValue;

// A selectable row: symbol, name and selection mark, with an accent wash and outline when it is
// the current choice. Used for the capture modes and the memo harnesses; pressing it makes the
// choice (also when it is already made). It is checked while it is the choice, which only its
// owner changes, so a screen reader hears it as a chosen radio button and is told when that changes.
class SettingsCaptureModeRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double kHoverScale = 1.003;
    static constexpr int kMinimumHeight = 42;

    SettingsCaptureModeRow(const QString& title, const QString& systemImage, bool isSelected,
                           AppLanguage language, QWidget* parent = nullptr);

    const QString& systemImage() const { return m_systemImage; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    // "Selected" / "Not selected" in the row's language, as assistive tools read it.
    QString accessibleValue() const;
    static QString accessibleValue(bool selected, AppLanguage language);

    struct Look {
        double fillOpacity;    // of the accent when selected, of the control fill otherwise
        double outlineOpacity; // of the accent when selected, of the subtle stroke otherwise
        double scale;
    };
    static Look lookFor(bool selected, bool hovered, bool reduceMotion);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

protected:
    // A press reports the wish; the owner makes the choice.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_systemImage;
    AppLanguage m_language;
    bool m_hovered = false;
    // 0 resting … 1 hovered, as painted.
    SpringValue* m_hover;
};

} // namespace vz
