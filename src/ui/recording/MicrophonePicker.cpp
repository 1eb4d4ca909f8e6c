/*
 * Draws the capture card's microphone chooser and keeps it in step with the readiness area. The
 * constructor sends the area's input, selection and mode signals, and theme changes, to refresh.
 * refresh rereads the label, rebuilds the menu, sets the enabled state and aims the hover spring;
 * the menu is also rebuilt each time it is about to open. lookFor turns the mode and hover into
 * opacities and a scale. paintEvent draws the scaled rounded body, then the symbols and the elided
 * label, in a layout that sizeHint mirrors.
 */
#include "ui/recording/MicrophonePicker.h"

#include "ui/controls/FocusRing.h"
#include "app/model/AppReadiness.h"
#include "core/theme/AppTheme.h"
#include "ui/recording/MicrophoneMenu.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

constexpr double kSpacing = 9;
constexpr double kPaddingX = 12;
constexpr double kPaddingY = 8;
constexpr double kCornerRadius = 9;
constexpr double kSpacerMinimum = 8;
constexpr double kHoverScale = 1.006;
constexpr double kMicSymbol = 14;
constexpr double kChevronSymbol = 10;

} // namespace

// The muted case returns early, so hover has no effect while the mode leaves the microphone out,
// and the scale stays 1. Reduce motion drops only the growth, not the stronger hover fill and
// stroke.
MicrophonePicker::Look MicrophonePicker::lookFor(bool includesMicrophone, bool hovered, bool reduceMotion) {
    Look look;
    if (!includesMicrophone) {
        look.opacity = 0.68;
        look.fillOpacity = 0.52;
        look.strokeOpacity = 0.5;
        look.mutedText = true;
        return look;
    }
    look.fillOpacity = hovered ? 1.22 : 1.0;
    look.strokeOpacity = hovered ? 1.2 : 1.0;
    look.scale = hovered && !reduceMotion ? kHoverScale : 1.0;
    return look;
}

MicrophonePicker::MicrophonePicker(AppReadiness& readiness, QWidget* parent)
    : MenuPicker(parent), m_readiness(readiness), m_menu(new QMenu(this)),
      m_scale(new SpringValue(
          1.0, [this] { update(); }, this)) {
    setObjectName(QStringLiteral("microphonePicker"));
    setList(m_menu);
    setAttribute(Qt::WA_Hover);
    FocusRing::track(this);
    setFont(textStyleFont(TextStyle::callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The menu is rebuilt on opening as well, so its items show the inputs as they are at that
    // moment.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { MicrophoneMenu::populate(*m_menu, m_readiness); });
    connect(&readiness, &AppReadiness::audioInputsChanged, this, &MicrophonePicker::refresh);
    connect(&readiness, &AppReadiness::selectedMicrophoneIDChanged, this, &MicrophonePicker::refresh);
    connect(&readiness, &AppReadiness::selectedSourceModeChanged, this, &MicrophonePicker::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &MicrophonePicker::refresh);
    refresh();
}

void MicrophonePicker::setCaptureRunning(bool running) {
    if (m_captureRunning == running) {
        return;
    }
    m_captureRunning = running;
    refresh();
}

bool MicrophonePicker::includesMicrophone() const {
    return vz::includesMicrophone(m_readiness.selectedSourceMode());
}

MicrophonePicker::Look MicrophonePicker::look() const {
    return lookFor(includesMicrophone(), m_hovered, Theme::instance().reduceMotion());
}

double MicrophonePicker::paintedScale() const {
    return m_scale->value();
}

void MicrophonePicker::refresh() {
    m_label = MicrophoneMenu::selectedInputName(m_readiness);
    setAccessibleName(m_label);
    MicrophoneMenu::populate(*m_menu, m_readiness);
    // Either condition alone disables it: a running capture, or a mode that leaves the microphone
    // out.
    setEnabled(!m_captureRunning && includesMicrophone());
    m_scale->animateTo(look().scale, Springs::hover, Theme::instance().reduceMotion());
    // The label's width feeds sizeHint, so the layout must ask for it again.
    updateGeometry();
    update();
}

void MicrophonePicker::setHovered(bool hovered) {
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    m_scale->animateTo(look().scale, Springs::hover, Theme::instance().reduceMotion());
    update();
}

void MicrophonePicker::enterEvent(QEnterEvent* event) {
    setHovered(true);
    MenuPicker::enterEvent(event);
}

void MicrophonePicker::leaveEvent(QEvent* event) {
    setHovered(false);
    MenuPicker::leaveEvent(event);
}

QSize MicrophonePicker::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Example: a 100-px label gives 24 + 14 + 9 + 100 + 18 + 8 + 10 = 183 px; the height is the
    // font's height plus 16. Both are rounded up.
    const double width = kPaddingX * 2 + kMicSymbol + kSpacing + metrics.horizontalAdvance(m_label) +
                         2 * kSpacing + kSpacerMinimum + kChevronSymbol;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(metrics.height() + 2 * kPaddingY))};
}

QSize MicrophonePicker::minimumSizeHint() const {
    // A zero width lets the expanding layout squeeze the button, and paintEvent then elides the
    // label.
    return {0, sizeHint().height()};
}

void MicrophonePicker::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    const Look current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    // The body is inset by one pixel so the 1-px stroke and the hover growth stay inside the
    // widget: a 200-px body at 1.006 grows 1.2 px, 0.6 per side.
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double scale = paintedScale();
    // The scale is applied about the body's centre, so the button grows evenly in every direction.
    painter.translate(body.center());
    painter.scale(scale, scale);
    painter.translate(-body.center());
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, theme.color(AppTheme::controlFill, current.fillOpacity));
    painter.setPen(QPen(theme.color(AppTheme::strokeLight, current.strokeOpacity), 1));
    painter.drawPath(shape);
    FocusRing::paint(painter, shape, this);

    const QColor foreground = theme.color(current.mutedText ? AppTheme::textMuted : AppTheme::textPrimary);
    const QRectF content = body.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const double middle = content.center().y();
    Symbol::paint(painter, QRectF(content.left(), middle - kMicSymbol / 2, kMicSymbol, kMicSymbol),
                  QStringLiteral("mic"), foreground);
    const double chevronLeft = content.right() - kChevronSymbol;
    Symbol::paint(painter, QRectF(chevronLeft, middle - kChevronSymbol / 2, kChevronSymbol, kChevronSymbol),
                  QStringLiteral("chevron.down"), foreground);
    const double textLeft = content.left() + kMicSymbol + kSpacing;
    // The text box ends two spacings and the spacer short of the chevron, the same terms sizeHint
    // adds. The clamp keeps a very narrow widget from getting a negative width.
    const QRectF textRect(textLeft, content.top(),
                          std::max(0.0, chevronLeft - 2 * kSpacing - kSpacerMinimum - textLeft),
                          content.height());
    painter.setFont(font());
    painter.setPen(foreground);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(m_label, Qt::ElideRight, textRect.width()));
}

} // namespace vz
