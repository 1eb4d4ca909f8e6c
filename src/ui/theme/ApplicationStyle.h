#pragma once

#include <QProxyStyle>

namespace vz {

// The program's style, on Qt's Fusion:
// - thin scroll bars that float over the content and fade in only while scrolling or hovered, for
//   every scroll area of the application;
// - in a menu where no item can be chosen, the items still take the highlight, dimmed, as a
//   desktop's menus let them: the keyboard walks them and a screen reader is told of each, instead
//   of a menu that opens on nothing and answers no key but Escape. A menu with an item to choose
//   skips its disabled items, as before.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit ApplicationStyle(QStyle* base = nullptr);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

} // namespace vz
