#include "ui/transcript/TranscriptHeader.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"
#include "ui/transcript/SearchTranscriptVisual.h"

#include <QLabel>

#include <algorithm>

namespace vz {

TranscriptHeader::TranscriptHeader(AppLanguage language, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(AppLocalization::value(AppText::transcript, language), this)),
      m_search(new SearchTranscriptVisual(language, this)) {
    m_title->setObjectName(QStringLiteral("transcriptTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::title3, QFont::DemiBold));
    const auto applyColors = [this] {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, Theme::instance().color(AppTheme::textPrimary));
        m_title->setPalette(palette);
    };
    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, applyColors);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TranscriptHeader::setSearchShown(bool shown) {
    if (m_searchShown == shown) {
        return;
    }
    m_searchShown = shown;
    m_search->setVisible(shown);
    place();
    updateGeometry();
}

int TranscriptHeader::titleWidth() const {
    return m_title->sizeHint().width();
}

bool TranscriptHeader::isOneRow(int width) const {
    return !m_searchShown || titleWidth() + kRowSpacing + SearchTranscriptVisual::kIdealWidth <= width;
}

int TranscriptHeader::heightForWidth(int width) const {
    const int titleHeight = m_title->sizeHint().height();
    if (!m_searchShown) {
        return titleHeight;
    }
    const int searchHeight = m_search->sizeHint().height();
    if (isOneRow(width)) {
        return std::max(titleHeight, searchHeight);
    }
    return titleHeight + kLineSpacing + searchHeight;
}

QSize TranscriptHeader::sizeHint() const {
    const int width = titleWidth() + (m_searchShown ? kRowSpacing + SearchTranscriptVisual::kIdealWidth : 0);
    return {width, heightForWidth(width)};
}

QSize TranscriptHeader::minimumSizeHint() const {
    return {std::min(titleWidth(), SearchTranscriptVisual::kMinimumWidth), heightForWidth(0)};
}

void TranscriptHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TranscriptHeader::place() {
    const int width = this->width();
    const QSize title = m_title->sizeHint();
    if (!m_searchShown) {
        m_title->setGeometry(0, 0, std::min(title.width(), width), title.height());
        return;
    }
    const int searchHeight = m_search->sizeHint().height();
    if (isOneRow(width)) {
        const int rowHeight = std::max(title.height(), searchHeight);
        // The field and the spacer share what the title leaves; the field stays within its bounds.
        const int searchWidth =
            std::clamp((width - title.width() - kRowSpacing) / 2, SearchTranscriptVisual::kIdealWidth,
                       SearchTranscriptVisual::kMaximumWidth);
        m_title->setGeometry(0, (rowHeight - title.height()) / 2, title.width(), title.height());
        m_search->setGeometry(width - searchWidth, (rowHeight - searchHeight) / 2, searchWidth, searchHeight);
        return;
    }
    m_title->setGeometry(0, 0, std::min(title.width(), width), title.height());
    const int searchWidth =
        std::clamp(width, SearchTranscriptVisual::kMinimumWidth, SearchTranscriptVisual::kMaximumWidth);
    m_search->setGeometry(0, title.height() + kLineSpacing, searchWidth, searchHeight);
}

} // namespace vz
