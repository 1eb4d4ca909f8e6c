#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vz {

// One painted layer of the permission card: a rounded fill with an optional hairline border and
// an optional symbol centred in it. Colours are set by the card whenever the appearance changes.
class PermissionChromeView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor)
    Q_PROPERTY(QColor borderColor READ borderColor)
    Q_PROPERTY(QColor symbolTint READ symbolTint)

public:
    explicit PermissionChromeView(QWidget* parent = nullptr);

    void setCornerRadius(double radius);
    void setFill(const QColor& fill);
    void setBorder(const QColor& border, double width);
    // `name` names a Symbol, drawn `size` pixels square.
    void setSymbol(const QString& name, int size);
    void setSymbolTint(const QColor& tint);

    QColor fillColor() const { return m_fill; }
    QColor borderColor() const { return m_border; }
    QColor symbolTint() const { return m_symbolTint; }
    double cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius = 0;
    QColor m_fill = Qt::transparent;
    QColor m_border = Qt::transparent;
    double m_borderWidth = 0;
    QString m_symbol;
    int m_symbolSize = 0;
    QColor m_symbolTint = Qt::transparent;
};

} // namespace vz
