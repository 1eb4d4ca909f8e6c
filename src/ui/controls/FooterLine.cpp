#include "ui/controls/FooterLine.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace vz {

namespace {
constexpr int kTopPadding = 2;
constexpr int kSpacing = 8;
} // namespace

FooterLine::FooterLine(MemoHarness harness, AppLanguage language, QWidget* parent)
    : QWidget(parent),
      m_generatedBy(new QLabel(AppLocalization::generatedByMemoHarness(harness, language), this)),
      m_local(new QLabel(AppLocalization::value(AppText::localFooter, language), this)),
      m_check(new QLabel(this)) {
    setObjectName(QStringLiteral("memoFooter"));
    const QFont font = textStyleFont(TextStyle::caption);
    for (QLabel* label : {m_generatedBy, m_local}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
    }
    m_generatedBy->setObjectName(QStringLiteral("footerGeneratedBy"));
    m_local->setObjectName(QStringLiteral("footerLocal"));
    m_check->setAccessibleName(QString());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kTopPadding, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_generatedBy, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_local, 0, Qt::AlignVCenter);
    layout->addWidget(m_check, 0, Qt::AlignVCenter);
    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, &FooterLine::applyColors);
}

QString FooterLine::generatedByText() const {
    return m_generatedBy->text();
}

QString FooterLine::localText() const {
    return m_local->text();
}

void FooterLine::applyColors() {
    const QColor muted = Theme::instance().color(AppTheme::textMuted);
    for (QLabel* label : {m_generatedBy, m_local}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, muted);
        label->setPalette(palette);
    }
    const int size = QFontMetrics(m_local->font()).height();
    m_check->setPixmap(Symbol::pixmap(QStringLiteral("checkmark.circle"), size, muted, devicePixelRatioF()));
}

} // namespace vz
