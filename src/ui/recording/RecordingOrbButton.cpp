/*
 * Draws and drives the capture card's round record and stop button. A click asks AppRecording to
 * start or stop, depending on m_isRecording. refresh reads whether that call is allowed now, then
 * sets the enabled state, accessible name, spinner and pulse ticker. The painted scale combines a
 * hover spring, a press spring and a pulse computed from AnimationClock time; the ticker only asks
 * for repaints. The owner draws the halo and body shadow through paintUnderlay, and
 * repaintWithUnderlay invalidates the owner's area under them.
 */
#include "ui/recording/RecordingOrbButton.h"

#include "ui/controls/FocusRing.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppRecording.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/Spinner.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/LoopTicker.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

// Room between an accent-filled body and its focus ring.
constexpr double kFocusRingGap = 3.5;

// These are growths added to the scale: 1.4% at full hover and 2.5% at the top of the pulse.
constexpr double kHoverGrowth = 0.014;
constexpr double kPulseGrowth = 0.025;
constexpr double kPulseSeconds = 0.9;
constexpr double kHaloBlur = 6;
constexpr double kBodyShadowRadius = 18;
constexpr double kBodyShadowOffset = 10;
constexpr double kStopGlyphSize = 20;
constexpr double kStopGlyphRadius = 5;
constexpr int kSpinnerDiameter = 22;

QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

// A button that says it is unavailable while it cannot be pressed, also while it keeps the focus.
class RecordingOrbAccessible : public QAccessibleWidget {
public:
    explicit RecordingOrbAccessible(RecordingOrbButton* orb) : QAccessibleWidget(orb, QAccessible::Button) {}

    QAccessible::State state() const override {
        // Starts from the widget's own state and overrides two fields. pressed mirrors isDown, and
        // disabled is forced on while the button stays enabled only to keep the focus.
        QAccessible::State current = QAccessibleWidget::state();
        current.pressed = orb()->isDown();
        if (!orb()->isPressable()) {
            current.disabled = true;
        }
        return current;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // A press requested while the button cannot be pressed is dropped without a click.
            if (orb()->isEnabled() && orb()->isPressable()) {
                orb()->click();
            }
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    RecordingOrbButton* orb() const { return static_cast<RecordingOrbButton*>(widget()); }
};

} // namespace

// The widget must be a RecordingOrbButton, because the cast is unchecked.
QAccessibleInterface* RecordingOrbButton::createAccessibleInterface(QWidget* widget) {
    return new RecordingOrbAccessible(static_cast<RecordingOrbButton*>(widget));
}

// The hover spring starts at 0, not hovered, and the press spring at 1, full size. Both also
// repaint the owner's underlay, because paintUnderlay uses their values.
RecordingOrbButton::RecordingOrbButton(AppRecording& recording, AppLanguage language, bool isRecording,
                                       QWidget* parent)
    : QAbstractButton(parent), m_recording(recording), m_language(language), m_isRecording(isRecording),
      m_hover(new SpringValue(
          0, [this] { repaintWithUnderlay(); }, this)),
      m_press(new SpringValue(
          1, [this] { repaintWithUnderlay(); }, this)),
      m_pulseTicker(new LoopTicker(this)), m_spinner(new Spinner(kSpinnerDiameter, this)) {
    setObjectName(QStringLiteral("recordButton"));
    setFixedSize(kLabelSize, kLabelSize);
    setCursor(Qt::PointingHandCursor);
    // A click takes the focus as a button's does on this desktop (without a ring), so Space then
    // stops what the click started.
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::track(this);
    m_spinner->setTint(Qt::white);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulseTicker->setInterval(kPulseTickMilliseconds);
    // The orb repaints on every second tick: at 1/24 s ticks, that is twelve repaints a second.
    // Only the widget is updated, since paintUnderlay leaves the pulse out.
    m_pulseTicker->setOnTick([this] {
        if (++m_pulseTicks % kPulseTicksPerFrame == 0) {
            update();
        }
    });
    // The action is chosen by the recording state at the moment of the click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_isRecording) {
            m_recording.stopRecording();
        } else {
            m_recording.startRecording();
        }
    });
    // The press spring follows both edges, aiming at 0.968 when down and 1 when up.
    connect(this, &QAbstractButton::pressed, this, &RecordingOrbButton::followPress);
    connect(this, &QAbstractButton::released, this, &RecordingOrbButton::followPress);
    // A theme change may switch reduce motion, and both the pulse ticker and the press target
    // depend on it.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        followMotion();
        followPress();
        repaintWithUnderlay();
    });
    refresh();
}

void RecordingOrbButton::setRecording(bool isRecording) {
    if (m_isRecording != isRecording) {
        m_isRecording = isRecording;
        refresh();
    }
}

void RecordingOrbButton::refresh() {
    const bool pressable = m_isRecording ? m_recording.canStopRecording() : m_recording.canStartRecording();
    const bool changed = pressable != m_pressable;
    m_pressable = pressable;
    // If pressable, the button is enabled. If it cannot be pressed but holds the focus while
    // enabled, it stays enabled. Otherwise it is disabled, so an already disabled button is not
    // re-enabled just by having the focus.
    const bool holdsFocus = window()->focusWidget() == this && isEnabled();
    setEnabled(pressable || holdsFocus);
    // Sent only when pressability flips while the widget stays enabled, since Qt announces nothing
    // then. The disabled field is flagged as changed, and a screen reader rereads it from
    // RecordingOrbAccessible::state.
    if (changed && isEnabled() && QAccessible::isActive()) {
        // Disabling would have told a screen reader; a button that keeps the focus says it itself.
        QAccessible::State unavailable;
        unavailable.disabled = true;
        QAccessibleStateChangeEvent event(this, unavailable);
        QAccessible::updateAccessibility(&event);
    }
    // The name is set only when it differs, so an unchanged name sends no name-change event.
    if (const QString name = AppLocalization::value(
            m_isRecording ? AppText::stopRecording : AppText::startRecording, m_language);
        accessibleName() != name) {
        setAccessibleName(name);
    }
    // The spinner shows while a stop is being saved, and the stop square is hidden for that time.
    m_spinner->setVisible(showsSpinner());
    followMotion();
    repaintWithUnderlay();
}

void RecordingOrbButton::setStatus(const QString& status) {
    if (accessibleDescription() != status) {
        setAccessibleDescription(status);
    }
}

bool RecordingOrbButton::isPulseTicking() const {
    return m_pulseTicker->isRunning();
}

bool RecordingOrbButton::showsSpinner() const {
    return m_recording.isStoppingRecording();
}

bool RecordingOrbButton::showsStopGlyph() const {
    return !showsSpinner() && m_isRecording;
}

double RecordingOrbButton::orbScale(bool isRecording, bool pulse, bool hovered, bool reduceMotion) {
    double scale = 1.0;
    if (isRecording && !reduceMotion) {
        // Example: recording, pulsing and hovered gives 1 + 0.025 + 0.014 = 1.039; hover alone
        // while idle gives 1.014.
        scale = pulse ? 1.0 + kPulseGrowth : 1.0;
    }
    if (hovered && !reduceMotion) {
        scale += kHoverGrowth;
    }
    return scale;
}

double RecordingOrbButton::orbScale() const {
    return orbScale(m_isRecording, m_pulse, m_hovered, Theme::instance().reduceMotion());
}

double RecordingOrbButton::pulseAmount() const {
    if (!m_pulse || !m_isRecording || Theme::instance().reduceMotion()) {
        return 0;
    }
    // Ease in and out to the full pulse and back, forever.
    const double elapsed = std::max(0.0, AnimationClock::seconds() - m_pulseStartSeconds);
    // One cycle lasts 1.8 s: cycle runs 0...2, and there folds it into 0...1...0. Example: at 1.2
    // s, cycle is 1.333 and there is 0.667, so the eased amount is 1 - (2 - 1.333)² / 2 ≈ 0.778.
    const double cycle = std::fmod(elapsed, 2 * kPulseSeconds) / kPulseSeconds;
    const double there = cycle <= 1 ? cycle : 2 - cycle;
    static const QEasingCurve easeInOut(QEasingCurve::InOutQuad);
    return easeInOut.valueForProgress(there);
}

double RecordingOrbButton::paintedScale() const {
    if (Theme::instance().reduceMotion()) {
        return 1;
    }
    // Unlike orbScale, this follows the animated values. Example: full pulse, full hover and a
    // held press give (1 + 0.025 + 0.014) × 0.968 ≈ 1.006.
    return (1.0 + kPulseGrowth * pulseAmount() + kHoverGrowth * m_hover->value()) * m_press->value();
}

QRectF RecordingOrbButton::underlayReach() {
    // Each shadow is sized for the largest scale, 1 + 0.025 + 0.014, plus its blur margin, and the
    // larger of the two wins. The height is extended downwards for the body's offset shadow, with
    // 10% to spare.
    const double halo = kLabelSize / 2.0 * (1 + kPulseGrowth + kHoverGrowth) + ShadowCache::margin(kHaloBlur);
    const double body =
        kBodyDiameter / 2 * (1 + kPulseGrowth + kHoverGrowth) + ShadowCache::margin(kBodyShadowRadius);
    const double reach = std::max(halo, body);
    return {-reach, -reach, 2 * reach, 2 * reach + kBodyShadowOffset * 1.1};
}

void RecordingOrbButton::paintUnderlay(QPainter& painter, QPointF centre) const {
    const Theme& theme = Theme::instance();
    // Without the pulse: it changes the halo by a pixel, not worth repainting the card for.
    const double scale =
        Theme::instance().reduceMotion() ? 1.0 : (1.0 + kHoverGrowth * m_hover->value()) * m_press->value();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double halo = kLabelSize * scale;
    const QRectF haloRect(centre.x() - halo / 2, centre.y() - halo / 2, halo, halo);
    ShadowCache::paint(painter, haloRect,
                       {ShadowCache::Shape::ellipse, haloRect.size(), 0, kHaloBlur,
                        theme.color(AppTheme::controlShadow), dpr},
                       QPointF());
    const double body = kBodyDiameter * scale;
    const QRectF bodyRect(centre.x() - body / 2, centre.y() - body / 2, body, body);
    ShadowCache::paint(painter, bodyRect,
                       {ShadowCache::Shape::ellipse, bodyRect.size(), 0, kBodyShadowRadius,
                        theme.color(AppTheme::accent, m_isRecording ? 0.18 : 0.34), dpr},
                       QPointF(0, kBodyShadowOffset * scale));
}

void RecordingOrbButton::repaintWithUnderlay() {
    update();
    if (QWidget* owner = parentWidget()) {
        // The reach is relative to the centre, so it is moved to the button's centre in the
        // owner's coordinates, where geometry() is given.
        owner->update(underlayReach().translated(QRectF(geometry()).center()).toAlignedRect());
    }
}

bool RecordingOrbButton::hitButton(const QPoint& position) const {
    // Never hit while it cannot be pressed, so a mouse press cannot act while the button stays
    // enabled only for the focus.
    if (!m_pressable) {
        return false;
    }
    // Only the 46-px circle counts, measured from each pixel's centre. The corner pixel (0, 0)
    // gives a delta of (-45.5, -45.5), so 4140.5 against 2116: a miss.
    const QPointF delta = QPointF(position) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const double radius = kLabelSize / 2.0;
    return delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
}

void RecordingOrbButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double scale = paintedScale();
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF body(-kBodyDiameter / 2, -kBodyDiameter / 2, kBodyDiameter, kBodyDiameter);
    QLinearGradient gradient(body.topLeft(), body.bottomRight());
    if (m_isRecording) {
        gradient.setColorAt(0, theme.color(AppTheme::record));
        gradient.setColorAt(1, srgb(0.74, 0.13, 0.12));
    } else {
        gradient.setColorAt(0, srgb(1.0, 0.72, 0.42));
        gradient.setColorAt(1, theme.color(AppTheme::accent));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(body);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme.color(AppTheme::glassHighlight, 1.45), 1));
    painter.drawEllipse(body.adjusted(0.5, 0.5, -0.5, -0.5));
    // The body is filled with the accent: the ring stands a little off it.
    QPainterPath ring;
    // The ring is drawn inside the scaled coordinates, so it grows and pulses with the body.
    ring.addEllipse(body.adjusted(-kFocusRingGap, -kFocusRingGap, kFocusRingGap, kFocusRingGap));
    FocusRing::paint(painter, ring, this);
    if (showsStopGlyph()) {
        QColor white(Qt::white);
        white.setAlphaF(0.95f);
        QPainterPath glyph;
        glyph.addRoundedRect(QRectF(-kStopGlyphSize / 2, -kStopGlyphSize / 2, kStopGlyphSize, kStopGlyphSize),
                             kStopGlyphRadius, kStopGlyphRadius);
        painter.fillPath(glyph, white);
    }
}

void RecordingOrbButton::setHovered(bool hovered) {
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    m_hover->animateTo(hovered ? 1 : 0, Springs::hover, Theme::instance().reduceMotion());
}

void RecordingOrbButton::enterEvent(QEnterEvent* event) {
    // The owner's enabled state, not the button's: a disabled orb still grows under the pointer.
    if (!parentWidget() || parentWidget()->isEnabled()) {
        setHovered(true);
    }
    QAbstractButton::enterEvent(event);
}

void RecordingOrbButton::leaveEvent(QEvent* event) {
    if (!parentWidget() || parentWidget()->isEnabled()) {
        setHovered(false);
    }
    QAbstractButton::leaveEvent(event);
}

void RecordingOrbButton::followPress() {
    const bool reduceMotion = Theme::instance().reduceMotion();
    m_press->animateTo(OrbButtonStyle::makeBody(isDown(), reduceMotion).scale(), Springs::press,
                       reduceMotion);
}

void RecordingOrbButton::followMotion() {
    // The ticker runs only when pulseAmount can be non-zero: the pulse has begun, a recording runs
    // and reduce motion is off.
    m_pulseTicker->setEnabled(m_pulse && m_isRecording && !Theme::instance().reduceMotion());
}

void RecordingOrbButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // The pulse begins at the first show only. Its start time anchors the phase, so the orb starts
    // from its resting size.
    if (!m_pulse) {
        m_pulse = true;
        m_pulseStartSeconds = AnimationClock::seconds();
        followMotion();
    }
}

void RecordingOrbButton::keyPressEvent(QKeyEvent* event) {
    // Tab, Backtab and Cancel still reach the base handling, so the focus can leave and a cancel
    // is not consumed here.
    if (!m_pressable && !event->matches(QKeySequence::Cancel) && event->key() != Qt::Key_Tab &&
        event->key() != Qt::Key_Backtab) {
        // Held while a start or a stop runs: the key is this button's, and it does nothing now.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RecordingOrbButton::keyReleaseEvent(QKeyEvent* event) {
    // Releases are swallowed too, except when the button is already down, so the base handling can
    // finish a press begun earlier.
    if (!m_pressable && !isDown()) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void RecordingOrbButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // The user moved on while it could not be pressed: now it is disabled like any such button. A
    // window that merely lost activation keeps its focus widget, and the button with it.
    if (!m_pressable && window()->focusWidget() != this) {
        setEnabled(false);
    }
}

void RecordingOrbButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // Keeps the 22-px spinner centred: in the 92-px square it sits at (35, 35).
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

} // namespace vz
