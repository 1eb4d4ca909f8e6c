#include "ui/setup/PermissionGuideView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/ReadingOrder.h"
#include "ui/controls/SquareIconButton.h"
#include "ui/permission/PermissionCardSlot.h"
#include "ui/permission/PermissionOverlayView.h"
#include "ui/setup/PermissionStatusCard.h"
#include "ui/setup/SetupShimmerBar.h"
#include "ui/setup/SetupViewParts.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vz {

namespace {

// Holds the two cards: side by side, top-aligned and sharing the width equally, while their
// natural widths fit; otherwise one above the other at full width.
class PermissionCardsArea : public QWidget {
public:
    PermissionCardsArea(QWidget* first, QWidget* second, QWidget* parent)
        : QWidget(parent), m_first(first), m_second(second) {
        first->setParent(this);
        second->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // A card's height as it will be drawn: never below its minimum.
    static int cardHeight(const QWidget* card) {
        return std::max(card->sizeHint().height(), card->minimumHeight());
    }

    bool sideBySide(int width) const {
        return width >=
               m_first->sizeHint().width() + PermissionGuideView::kCardSpacing + m_second->sizeHint().width();
    }

    QSize sizeHint() const override {
        return {m_first->sizeHint().width() + PermissionGuideView::kCardSpacing +
                    m_second->sizeHint().width(),
                std::max(cardHeight(m_first), cardHeight(m_second))};
    }
    QSize minimumSizeHint() const override {
        return {std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width()),
                heightForWidth(0)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int a = cardHeight(m_first);
        const int b = cardHeight(m_second);
        return sideBySide(width) ? std::max(a, b) : a + PermissionGuideView::kCardSpacing + b;
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    void place() {
        const int w = width();
        const int spacing = PermissionGuideView::kCardSpacing;
        if (sideBySide(w)) {
            const int left = (w - spacing) / 2;
            m_first->setGeometry(0, 0, left, cardHeight(m_first));
            m_second->setGeometry(left + spacing, 0, w - left - spacing, cardHeight(m_second));
        } else {
            const int firstHeight = cardHeight(m_first);
            m_first->setGeometry(0, 0, w, firstHeight);
            m_second->setGeometry(0, firstHeight + spacing, w, cardHeight(m_second));
        }
    }

    QWidget* m_first;
    QWidget* m_second;
};

// What the guide asks for; with no sound server to ask, it says that instead.
QString guideSubtitle(const CapturePermissionState& permissions, AppLanguage language) {
    if (permissions.microphone == CapturePermissionValue::restricted ||
        permissions.screenRecording == CapturePermissionValue::restricted) {
        return AppLocalization::value(AppText::permissionInstructionNoSoundServer, language);
    }
    return setupText(AppPhrase::permissionGuideSubtitle, language);
}

QString microphoneActionTitle(CapturePermissionValue value, AppLanguage language) {
    return AppLocalization::value(
        value == CapturePermissionValue::notDetermined ? AppText::grant : AppText::open, language);
}

} // namespace

PermissionGuideView::PermissionGuideView(AppReadiness& readiness, QWidget* parent)
    : SetupGuideCard(
          QStringLiteral("lock.shield"), AppLocalization::value(AppText::permissions, readiness.language()),
          guideSubtitle(readiness.capturePermissions(), readiness.language()), parent, Arrival::announced),
      m_readiness(readiness), m_opener(QApplication::focusWidget()) {
    const AppLanguage language = readiness.language();
    setAccessibleName(AppLocalization::value(AppText::permissions, language));

    auto* close = new SquareIconButton(QStringLiteral("xmark"), QString(), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(AppLocalization::value(AppText::close, language));
    connect(close, &QAbstractButton::clicked, this, &PermissionGuideView::dismiss);
    addHeaderButton(close);

    auto* refresh = new GlassButton(AppLocalization::value(AppText::refresh, language),
                                    {AppTheme::accent, GlassButtonStyle::Prominence::secondary}, this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_readiness.refreshFromSoundServer(); });
    addHeaderButton(refresh);

    const CapturePermissionState& permissions = readiness.capturePermissions();
    m_microphoneCard = new PermissionStatusCard(
        AppLocalization::value(AppText::microphone, language), permissions.microphone, QStringLiteral("mic"),
        microphoneActionTitle(permissions.microphone, language),
        [this](std::optional<QRect> frame) { m_readiness.requestMicrophoneAccess(frame); }, language);
    m_microphoneCard->setObjectName(QStringLiteral("microphoneCard"));
    m_systemAudioCard = new PermissionStatusCard(
        AppLocalization::value(AppText::screenRecording, language), permissions.screenRecording,
        QStringLiteral("rectangle.on.rectangle"), AppLocalization::value(AppText::open, language),
        [this](std::optional<QRect> frame) { m_readiness.requestScreenRecordingAccess(frame); }, language);
    m_systemAudioCard->setObjectName(QStringLiteral("systemAudioCard"));
    m_cards = new PermissionCardsArea(m_microphoneCard, m_systemAudioCard, this);
    m_cards->setObjectName(QStringLiteral("permissionCards"));
    contentLayout()->addWidget(m_cards);

    auto* slot = new PermissionCardSlot(readiness, this);
    slot->setObjectName(QStringLiteral("permissionCardSlot"));
    contentLayout()->addWidget(slot);

    connect(&readiness, &AppReadiness::capturePermissionsChanged, this, [this] {
        followPermissions();
        followShimmer();
    });
    connect(&readiness, &AppReadiness::audioInputsChanged, this, &PermissionGuideView::followShimmer);
    connect(&readiness, &AppReadiness::selectedSourceModeChanged, this, &PermissionGuideView::followShimmer);
    connect(&Theme::instance(), &Theme::changed, this, &PermissionGuideView::followShimmer);
    connect(this, &SetupGuideCard::appeared, this, &PermissionGuideView::followShimmer);
}

void PermissionGuideView::dismiss() {
    // The guide stays on screen through its leaving transition; the keyboard leaves it at once: for
    // the control that opened it, else for the nearest control after it in reading order (before it
    // when none follows) in its pane.
    if (isAncestorOf(QApplication::focusWidget())) {
        QWidget* next = m_opener;
        if (next == nullptr || isAncestorOf(next) || !next->isVisible() || !next->isEnabled()) {
            next = nearestOutside();
        }
        if (next != nullptr) {
            next->setFocus(Qt::OtherFocusReason);
        }
    }
    // The workspace runs the guide's leaving transition when the flag drops.
    m_readiness.setShowPermissionGuide(false);
}

QWidget* PermissionGuideView::nearestOutside() const {
    return ReadingOrder::nearestStop(ReadingOrder::surroundings(window(), this), [this](const QWidget* stop) {
        return stop != this && !isAncestorOf(stop);
    });
}

bool PermissionGuideView::cardsSideBySide() const {
    return static_cast<PermissionCardsArea*>(m_cards)->sideBySide(m_cards->width());
}

void PermissionGuideView::followPermissions() {
    const AppLanguage language = m_readiness.language();
    const CapturePermissionState& permissions = m_readiness.capturePermissions();
    setSubtitle(guideSubtitle(permissions, language));
    m_microphoneCard->setStatus(permissions.microphone,
                                microphoneActionTitle(permissions.microphone, language));
    m_systemAudioCard->setStatus(permissions.screenRecording,
                                 AppLocalization::value(AppText::open, language));
}

void PermissionGuideView::followShimmer() {
    shimmerBar()->setActive(hasAppeared() && !m_readiness.canRecordWithCurrentSetup() &&
                            !Theme::instance().reduceMotion());
}

} // namespace vz
