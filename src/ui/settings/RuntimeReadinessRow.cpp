#include "ui/settings/RuntimeReadinessRow.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr double kCornerRadius = 9;
constexpr int kIndicatorFrame = 22;

struct Indicator {
    const char* symbol;
    AppThemeToken colour;
};

std::optional<Indicator> indicatorFor(RuntimeReadinessLevel level) {
    switch (level) {
    case RuntimeReadinessLevel::ready:
        return Indicator{"checkmark.circle.fill", AppTheme::success};
    case RuntimeReadinessLevel::warning:
        return Indicator{"exclamationmark.triangle.fill", AppTheme::warning};
    case RuntimeReadinessLevel::blocked:
        return Indicator{"xmark.circle.fill", AppTheme::warning};
    case RuntimeReadinessLevel::checking:
        break;
    }
    return std::nullopt;
}

} // namespace

RuntimeReadinessRow::RuntimeReadinessRow(RuntimeReadinessItem item, ActionHandler actionHandler,
                                         QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_actionHandler(std::move(actionHandler)) {
    setObjectName(QString::fromUtf8(RuntimeReadinessItem::rawValue(m_item.id)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);

    auto* indicatorFrame = new QWidget;
    indicatorFrame->setFixedWidth(kIndicatorFrame);
    auto* indicatorLayout = new QVBoxLayout(indicatorFrame);
    indicatorLayout->setContentsMargins(0, 1, 0, 0);
    if (const auto indicator = indicatorFor(m_item.level)) {
        const int size = QFontMetrics(textStyleFont(TextStyle::callout, QFont::Medium)).height();
        m_symbol = new SymbolView(QString::fromUtf8(indicator->symbol), size, indicator->colour);
        indicatorLayout->addWidget(m_symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else {
        m_spinner = new Spinner(14);
        indicatorLayout->addWidget(m_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    indicatorLayout->addStretch();
    layout->addWidget(indicatorFrame);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new ThemedLabel(QString::fromStdString(m_item.title), TextStyle::callout,
                                  AppTheme::textSecondary, QFont::DemiBold);
    title->setWordWrap(true);
    m_detail =
        new ThemedLabel(QString::fromStdString(m_item.detail), TextStyle::caption, AppTheme::textMuted);
    m_detail->setMaximumLines(kDetailLines);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setCursor(Qt::IBeamCursor);
    texts->addWidget(title);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    if (m_item.action && m_item.actionTitle) {
        m_button =
            new GlassButton(actionText(QString::fromStdString(*m_item.actionTitle)),
                            GlassButtonStyle{AppTheme::accent, GlassButtonStyle::Prominence::secondary});
        m_button->setObjectName(QStringLiteral("readinessAction"));
        m_button->setFont(textStyleFont(TextStyle::caption, QFont::Medium));
        const RuntimeReadinessAction action = *m_item.action;
        connect(m_button, &QAbstractButton::clicked, this, [this, action] {
            if (m_actionHandler) {
                m_actionHandler(action);
            }
        });
        layout->addWidget(m_button, 0, Qt::AlignTop);
    }
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString RuntimeReadinessRow::statusSymbol() const {
    return m_symbol != nullptr ? m_symbol->symbol() : QString();
}

std::optional<AppThemeToken> RuntimeReadinessRow::statusColour() const {
    if (const auto indicator = indicatorFor(m_item.level)) {
        return indicator->colour;
    }
    return std::nullopt;
}

void RuntimeReadinessRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, Theme::instance().color(AppTheme::controlFill));
}

} // namespace vz
