#include "ui/memo/MemoSectionFrame.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vz {

namespace {
constexpr int kSpacing = 12;
constexpr int kBottomPadding = 18;
} // namespace

MemoSectionFrame::MemoSectionFrame(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_layout(new QVBoxLayout(this)) {
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::headline, QFont::DemiBold));
    m_layout->setContentsMargins(0, 0, 0, kBottomPadding);
    m_layout->setSpacing(kSpacing);
    m_layout->addWidget(m_title);
    const auto applyColors = [this] {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, Theme::instance().color(AppTheme::textPrimary));
        m_title->setPalette(palette);
        update();
    };
    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, applyColors);
}

QString MemoSectionFrame::title() const {
    return m_title->text();
}

void MemoSectionFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::instance().color(AppTheme::strokeSubtle));
}

} // namespace vz
