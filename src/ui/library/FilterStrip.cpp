#include "ui/library/FilterStrip.h"

#include "app/model/AppLocalization.h"
#include "core/text/TextFolding.h"
#include "ui/library/FilterChipButton.h"
#include "ui/window/ThemedScrollArea.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace vz {

FilterStrip::FilterStrip(AppLanguage language, QWidget* parent)
    : QWidget(parent), m_language(language), m_scroll(new ThemedScrollArea(Qt::Horizontal, true, this)),
      m_content(new QWidget), m_row(new QHBoxLayout(m_content)),
      m_fade(new QGraphicsOpacityEffect(m_scroll)) {
    setObjectName(QStringLiteral("filterStrip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(7);
    m_scroll->setContent(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chips fade out over the last few pixels: an opacity mask on the scrolling area.
    m_fade->setOpacity(1.0);
    m_scroll->setGraphicsEffect(m_fade);
    m_scroll->viewport()->installEventFilter(this);
    rebuildChips();
    updateFade();
}

void FilterStrip::setFilters(const std::vector<QString>& filters) {
    const bool first = !m_hasFilters;
    m_hasFilters = true;
    if (filters == m_filters && !first) {
        return;
    }
    const bool changed = filters != m_filters;
    m_filters = filters;
    if (changed) {
        rebuildChips();
    }
    if (first || !m_selection) {
        return;
    }
    const std::u16string chosen = TextFolding::folded(m_selection->toStdU16String());
    const bool kept = std::any_of(m_filters.begin(), m_filters.end(), [&](const QString& tag) {
        return TextFolding::folded(tag.toStdU16String()) == chosen;
    });
    if (!kept) {
        m_selection.reset();
        updateChipSelection(false);
        emit selectionChanged(m_selection);
    }
}

void FilterStrip::setSelection(const std::optional<QString>& selection) {
    if (selection == m_selection) {
        return;
    }
    m_selection = selection;
    updateChipSelection(true);
}

std::vector<FilterChipButton*> FilterStrip::chips() const {
    std::vector<FilterChipButton*> result;
    for (int i = 0; i < m_row->count(); ++i) {
        if (auto* chip = qobject_cast<FilterChipButton*>(m_row->itemAt(i)->widget())) {
            result.push_back(chip);
        }
    }
    return result;
}

void FilterStrip::rebuildChips() {
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<std::optional<QString>> entries{std::nullopt};
    entries.insert(entries.end(), m_filters.begin(), m_filters.end());
    for (const auto& entry : entries) {
        auto* chip = new FilterChipButton(
            entry, entry ? *entry : AppLocalization::value(AppText::allFilter, m_language), m_content);
        chip->setObjectName(entry ? QStringLiteral("filterChip-") + *entry : QStringLiteral("filterChipAll"));
        chip->setSelected(entry == m_selection, false);
        // Tab reaches the chips; a click still leaves the focus where it was.
        chip->setFocusPolicy(Qt::TabFocus);
        chip->installEventFilter(this);
        connect(chip, &QAbstractButton::clicked, this, [this, entry] {
            // Clicking the chosen chip keeps it chosen; only "All" clears the choice.
            if (entry == m_selection) {
                return;
            }
            m_selection = entry;
            updateChipSelection(true);
            emit selectionChanged(m_selection);
        });
        m_row->addWidget(chip);
    }
    m_row->addStretch(1);
    const int height = chips().front()->sizeHint().height();
    m_scroll->setFixedHeight(height);
}

int FilterStrip::scrollOffset() const {
    return m_scroll->horizontalScrollBar()->value();
}

bool FilterStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // An ordinary mouse turns its wheel up and down: that moves the strip sideways too.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        if (bar->maximum() > 0 && angle.x() == 0 && angle.y() != 0) {
            const int step = !pixels.isNull() ? pixels.y() : angle.y() * bar->singleStep() * 3 / 120;
            const int before = bar->value();
            bar->setValue(before - step);
            // At an end the list below may take the wheel.
            return bar->value() != before;
        }
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        if (auto* chip = qobject_cast<FilterChipButton*>(watched)) {
            m_scroll->ensureWidgetVisible(chip, 24, 0);
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* chip = qobject_cast<FilterChipButton*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (chip != nullptr && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            const std::vector<FilterChipButton*> all = chips();
            const auto at = std::find(all.begin(), all.end(), chip);
            if (at != all.end()) {
                const auto index = at - all.begin();
                const auto next = key == Qt::Key_Left ? index - 1 : index + 1;
                if (next >= 0 && next < static_cast<std::ptrdiff_t>(all.size())) {
                    all[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FilterStrip::updateChipSelection(bool animated) {
    for (FilterChipButton* chip : chips()) {
        chip->setSelected(chip->entry() == m_selection, animated);
    }
}

void FilterStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateFade();
}

void FilterStrip::updateFade() {
    const double width = std::max(1, m_scroll->width());
    QLinearGradient mask(0, 0, width, 0);
    const double fadeStart = std::clamp((width - kFadeWidth) / width, 0.0, 1.0);
    mask.setColorAt(0, Qt::black);
    mask.setColorAt(fadeStart, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    m_fade->setOpacityMask(mask);
}

} // namespace vz
