#include "ui/recording/CaptureCard.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppRecording.h"
#include "core/text/DurationFormat.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassPanel.h"
#include "ui/controls/BusyFlag.h"
#include "ui/controls/StatusNotice.h"
#include "ui/recording/MicrophoneLevelMeter.h"
#include "ui/recording/MicrophonePicker.h"
#include "ui/recording/RecordingOrbButton.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace vz {

namespace {

constexpr int kInputSpacing = 10;
constexpr int kStatusSpacing = 3;

void setTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// Paints the card's shadow; lies beneath the card, as large as the card plus the shadow's reach.
class CardShadow : public QWidget {
public:
    explicit CardShadow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    static QMargins reach() { return GlassPanel::shadowMargins(CaptureCard::kShadowRadius); }

protected:
    // The card repaints often (the level meter) and this lies beneath it: drawn once per size.
    void paintEvent(QPaintEvent*) override {
        const double ratio = devicePixelRatioF();
        const QColor colour = Theme::instance().color(AppTheme::ambientShadow);
        if (m_cache.size() != size() * ratio || m_cacheColour != colour) {
            m_cache = QPixmap(size() * ratio);
            m_cache.setDevicePixelRatio(ratio);
            m_cache.fill(Qt::transparent);
            QPainter cache(&m_cache);
            const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(reach()));
            GlassPanel::paintShadow(cache, panel, CaptureCard::kCornerRadius, CaptureCard::kShadowRadius,
                                    ratio);
            m_cacheColour = colour;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_cache);
    }

private:
    QPixmap m_cache;
    QColor m_cacheColour;
};

QLabel* makeLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(false);
    return label;
}

} // namespace

CaptureCard::CaptureCard(const AppLibrary& library, AppRecording& recording, AppReadiness& readiness,
                         const BusyFlag& busy, AppLanguage language, QWidget* parent)
    : QWidget(parent), m_library(library), m_recording(recording), m_readiness(readiness), m_busy(busy),
      m_language(language), m_caption(makeLabel(textStyleFont(TextStyle::caption, QFont::Medium), this)),
      m_elapsed(makeLabel(digitFont(textStyleFont(TextStyle::title2, QFont::Normal)), this)),
      m_status(new StatusNotice(this)) {
    setObjectName(QStringLiteral("captureCard"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_caption->setText(AppLocalization::value(AppText::input, language));
    m_elapsed->setObjectName(QStringLiteral("elapsedTime"));
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setFont(textStyleFont(TextStyle::callout));

    connect(&library, &AppLibrary::sessionsChanged, this, &CaptureCard::refresh);
    connect(&library, &AppLibrary::selectedSessionIDChanged, this, &CaptureCard::refresh);
    connect(&busy, &BusyFlag::changed, this, &CaptureCard::refresh);
    for (auto signal : {&AppReadiness::capturePermissionsChanged, &AppReadiness::audioInputsChanged,
                        &AppReadiness::selectedSourceModeChanged}) {
        connect(&readiness, signal, this, &CaptureCard::refresh);
    }
    connect(&recording, &AppRecording::isStoppingRecordingChanged, this, &CaptureCard::refresh);
    connect(&recording, &AppRecording::recordingSessionIDChanged, this, &CaptureCard::refresh);
    connect(&recording, &AppRecording::recordingLevelsChanged, this, &CaptureCard::refreshLevels);
    connect(&recording, &AppRecording::recordingElapsedChanged, this, &CaptureCard::refreshElapsed);
    connect(&Theme::instance(), &Theme::changed, this, &CaptureCard::followTheme);

    buildGroups(true);
    followTheme();
    refresh();
    placeShadow();
}

CaptureCard::~CaptureCard() {
    delete m_shadow;
}

void CaptureCard::setInputControlWidth(int width) {
    m_inputControlWidth = std::clamp(width, kInputControlMinimumWidth, kInputControlMaximumWidth);
    updateGeometry();
    layoutGroups();
}

bool CaptureCard::isRecording() const {
    const auto session = m_library.selectedSession();
    return session && session->state == ProcessingState::recording;
}

QString CaptureCard::statusText() const {
    const AppLanguage language = m_language;
    if (isRecording()) {
        return AppLocalization::value(AppText::recording, language);
    }
    if (m_readiness.canRecordWithCurrentSetup()) {
        return AppLocalization::value(m_busy.isBusy() ? AppText::processingLocally : AppText::readyToRecord,
                                      language);
    }
    // Access is restricted only when no sound server runs: no permission would help then.
    const CapturePermissionState& access = m_readiness.capturePermissions();
    if (access.microphone == CapturePermissionValue::restricted ||
        access.screenRecording == CapturePermissionValue::restricted) {
        return AppLocalization::value(AppText::restricted, language);
    }
    return AppLocalization::value(AppText::permissionsRequired, language);
}

QString CaptureCard::statusDetail() const {
    const auto session = m_library.selectedSession();
    if (!session || session->state != ProcessingState::recording || !session->statusMessage) {
        return {};
    }
    return QString::fromStdString(*session->statusMessage);
}

QString CaptureCard::elapsedText() const {
    if (isRecording()) {
        return QString::fromStdString(formatDuration(m_recording.recordingElapsed()));
    }
    return QStringLiteral("00:00:00");
}

int CaptureCard::wideLayoutIdealWidth() const {
    return m_inputControlWidth + kWideSpacing + RecordingOrbButton::kLabelSize + kWideSpacing +
           kStatusIdealWidth;
}

int CaptureCard::cardWidthForContent(int contentWidth) const {
    return contentWidth + 2 * kPaddingX;
}

int CaptureCard::contentWidthFor(int cardWidth) const {
    return cardWidth - 2 * kPaddingX;
}

int CaptureCard::inputBlockHeight() const {
    return m_caption->sizeHint().height() + kInputSpacing + m_picker->sizeHint().height() + kInputSpacing +
           MicrophoneLevelMeter::kHeight;
}

int CaptureCard::statusBlockHeight() const {
    return m_elapsed->sizeHint().height() + kStatusSpacing + m_status->sizeHint().height();
}

int CaptureCard::statusBlockIdealWidth() const {
    return std::max(m_elapsed->sizeHint().width(), m_status->sizeHint().width());
}

int CaptureCard::contentHeight(bool wide) const {
    if (wide) {
        return std::max({inputBlockHeight(), RecordingOrbButton::kLabelSize, statusBlockHeight()});
    }
    return RecordingOrbButton::kLabelSize + kNarrowSpacing + statusBlockHeight() + kNarrowSpacing +
           inputBlockHeight();
}

int CaptureCard::heightForWidth(int width) const {
    const bool wide = contentWidthFor(width) >= wideLayoutIdealWidth();
    return std::max(kMinimumPanelHeight, contentHeight(wide) + 2 * kPaddingY);
}

QSize CaptureCard::sizeHint() const {
    const int width = cardWidthForContent(wideLayoutIdealWidth());
    return {width, heightForWidth(width)};
}

QSize CaptureCard::minimumSizeHint() const {
    const int width = cardWidthForContent(kInputControlMinimumWidth);
    return {width, heightForWidth(width)};
}

void CaptureCard::buildGroups(bool wide) {
    m_wide = wide;
    delete m_orb;
    delete m_picker;
    delete m_meter;
    m_picker = new MicrophonePicker(m_readiness, this);
    m_picker->setCaptureRunning(m_recording.canStopRecording());
    // "Input" labels the picker for assistive technology.
    m_caption->setBuddy(m_picker);
    m_meter = new MicrophoneLevelMeter(m_recording.recordingLevels(), isRecording(), this);
    m_meter->setAccessibleName(AppLocalization::value(AppText::microphoneInputLevel, m_language));
    m_orb = new RecordingOrbButton(m_recording, m_language, isRecording(), this);
    m_picker->show();
    m_meter->show();
    m_orb->show();
}

void CaptureCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = contentWidthFor(width()) >= wideLayoutIdealWidth();
    if (wide != m_wide) {
        buildGroups(wide);
    }
    layoutGroups();
    placeShadow();
}

void CaptureCard::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeShadow();
}

void CaptureCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeShadow();
}

void CaptureCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    placeShadow();
}

bool CaptureCard::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) {
        placeShadow();
    }
    return handled;
}

void CaptureCard::placeShadow() {
    QWidget* parent = parentWidget();
    if (!parent) {
        delete m_shadow;
        return;
    }
    if (!m_shadow) {
        m_shadow = new CardShadow(parent);
    } else if (m_shadow->parentWidget() != parent) {
        m_shadow->setParent(parent);
    }
    m_shadow->setGeometry(geometry().marginsAdded(CardShadow::reach()));
    m_shadow->stackUnder(this);
    // Hidden with the card; shown whenever the card is not hidden itself.
    m_shadow->setVisible(!isHidden());
}

void CaptureCard::layoutGroups() {
    const QRect panel = rect();
    const QRect content = panel.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const int height = contentHeight(m_wide);
    const int top = content.top() + std::max(0, (content.height() - height) / 2);

    const auto placeInput = [&](int left, int blockTop, int width) {
        const int captionHeight = m_caption->sizeHint().height();
        m_caption->setGeometry(left, blockTop, width, captionHeight);
        const int pickerTop = blockTop + captionHeight + kInputSpacing;
        const int pickerHeight = m_picker->sizeHint().height();
        m_picker->setGeometry(left, pickerTop, width, pickerHeight);
        m_meter->setGeometry(left, pickerTop + pickerHeight + kInputSpacing, width,
                             MicrophoneLevelMeter::kHeight);
    };
    const auto placeStatus = [&](int left, int blockTop, int width) {
        const int elapsedHeight = m_elapsed->sizeHint().height();
        m_elapsed->setGeometry(left, blockTop, width, elapsedHeight);
        m_status->setGeometry(left, blockTop + elapsedHeight + kStatusSpacing, width,
                              m_status->sizeHint().height());
    };

    if (m_wide) {
        const int row = std::min(content.width(), kWideMaximumWidth);
        int extra = std::max(0, row - wideLayoutIdealWidth());
        const int inputGrowth = std::min(extra / 2, kInputControlMaximumWidth - m_inputControlWidth);
        extra -= inputGrowth;
        const int statusGrowth = std::min(extra, kStatusMaximumWidth - kStatusIdealWidth);
        extra -= statusGrowth;
        const int inputWidth = m_inputControlWidth + inputGrowth +
                               std::min(extra, kInputControlMaximumWidth - m_inputControlWidth - inputGrowth);
        const int statusWidth = kStatusIdealWidth + statusGrowth;
        const int used = inputWidth + statusWidth + RecordingOrbButton::kLabelSize + 2 * kWideSpacing;
        int left = content.left() + (content.width() - used) / 2;
        placeInput(left, top + (height - inputBlockHeight()) / 2, inputWidth);
        left += inputWidth + kWideSpacing;
        m_orb->move(left, top + (height - RecordingOrbButton::kLabelSize) / 2);
        left += RecordingOrbButton::kLabelSize + kWideSpacing;
        placeStatus(left, top + (height - statusBlockHeight()) / 2, statusWidth);
        return;
    }
    const int centre = content.left() + content.width() / 2;
    int y = top;
    m_orb->move(centre - RecordingOrbButton::kLabelSize / 2, y);
    y += RecordingOrbButton::kLabelSize + kNarrowSpacing;
    const int statusWidth = std::min(statusBlockIdealWidth(), content.width());
    placeStatus(centre - statusWidth / 2, y, statusWidth);
    y += statusBlockHeight() + kNarrowSpacing;
    // Stacked, the menu and meter take the width offered, within their frame's 160...260.
    const int inputWidth = std::clamp(content.width(), kInputControlMinimumWidth, kInputControlMaximumWidth);
    placeInput(centre - inputWidth / 2, y, inputWidth);
}

void CaptureCard::refresh() {
    const bool recording = isRecording();
    m_orb->setRecording(recording);
    m_orb->refresh();
    m_picker->setCaptureRunning(m_recording.canStopRecording());
    m_meter->setLevels(m_recording.recordingLevels(), recording);
    m_elapsed->setText(elapsedText());
    m_status->setStatus(statusText(), statusDetail());
    m_orb->setStatus(m_status->text());
    if (height() != heightForWidth(width())) {
        updateGeometry();
    }
    layoutGroups();
}

void CaptureCard::refreshLevels() {
    m_meter->setLevels(m_recording.recordingLevels(), isRecording());
}

void CaptureCard::refreshElapsed() {
    m_elapsed->setText(elapsedText());
}

void CaptureCard::followTheme() {
    const Theme& theme = Theme::instance();
    setTextColor(*m_caption, theme.color(AppTheme::textMuted));
    setTextColor(*m_elapsed, theme.color(AppTheme::textPrimary));
    setTextColor(*m_status, theme.color(AppTheme::textSecondary));
    update();
}

void CaptureCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GlassPanel::paintGlass(painter, panelRect().adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    m_orb->paintUnderlay(painter, QRectF(m_orb->geometry()).center());
}

} // namespace vz
