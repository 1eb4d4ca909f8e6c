#include "ui/library/FilterStrip.h"

#include "app/model/AppLocalization.h"
#include "core/text/TextFolding.h"
#include "ui/controls/FocusRing.h"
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
    bool dropped = false;
    if (!first && m_selection) {
        const std::u16string chosen = TextFolding::folded(m_selection->toStdU16String());
        dropped = std::none_of(m_filters.begin(), m_filters.end(), [&](const QString& tag) {
            return TextFolding::folded(tag.toStdU16String()) == chosen;
        });
        if (dropped) {
            m_selection.reset();
        }
    }
    if (changed) {
        rebuildChips();
    }
    if (dropped) {
        emit selectionChanged(m_selection);
    }
}

void FilterStrip::setSelection(const std::optional<QString>& selection) {
    if (selection == m_selection) {
        return;
    }
    m_selection = selection;
    updateChipSelection(true);
    keepKeyboardOnStop();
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
    // A tag that stays keeps its chip, and "All" always stays: a chip with the keyboard keeps it. What
    // is left of `gone` at the end are the chips of tags that went.
    std::vector<FilterChipButton*> gone = chips();
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item;
    }
    std::vector<std::optional<QString>> entries{std::nullopt};
    entries.insert(entries.end(), m_filters.begin(), m_filters.end());
    for (const auto& entry : entries) {
        const auto kept = std::find_if(gone.begin(), gone.end(),
                                       [&](const FilterChipButton* chip) { return chip->entry() == entry; });
        FilterChipButton* chip = nullptr;
        if (kept != gone.end()) {
            chip = *kept;
            gone.erase(kept);
        } else {
            chip = makeChip(entry);
        }
        // A screen reader lists the chips in the order of their widgets: the order shown.
        chip->raise();
        m_row->addWidget(chip);
    }
    m_row->addStretch(1);
    updateChipSelection(false);
    // A chip that goes with the keyboard hands it on first, so that the keyboard never goes nowhere.
    keepKeyboardOnStop();
    for (FilterChipButton* chip : gone) {
        delete chip;
    }
    const int height = chips().front()->sizeHint().height();
    m_scroll->setFixedHeight(height);
}

FilterChipButton* FilterStrip::makeChip(const std::optional<QString>& entry) {
    auto* chip = new FilterChipButton(
        entry, entry ? *entry : AppLocalization::value(AppText::allFilter, m_language), m_content);
    chip->setObjectName(entry ? QStringLiteral("filterChip-") + *entry : QStringLiteral("filterChipAll"));
    chip->installEventFilter(this);
    // Clicking the chosen chip keeps it chosen; only "All" clears the choice.
    connect(chip, &QAbstractButton::clicked, this, [this, entry] { choose(entry); });
    return chip;
}

void FilterStrip::choose(const std::optional<QString>& entry) {
    if (entry == m_selection) {
        return;
    }
    m_selection = entry;
    updateChipSelection(true);
    keepKeyboardOnStop();
    emit selectionChanged(m_selection);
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
    auto* chip = qobject_cast<FilterChipButton*>(watched);
    if (chip != nullptr && event->type() == QEvent::FocusIn) {
        m_scroll->ensureWidgetVisible(chip, 24, 0);
    } else if (chip != nullptr && event->type() == QEvent::KeyPress) {
        return moveByKey(*chip, *static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool FilterStrip::moveByKey(FilterChipButton& from, const QKeyEvent& key) {
    const std::vector<FilterChipButton*> all = chips();
    const auto at = std::find(all.begin(), all.end(), &from);
    if (at == all.end()) {
        return false;
    }
    const auto count = static_cast<std::ptrdiff_t>(all.size());
    const std::ptrdiff_t index = at - all.begin();
    // Left goes back along the row as it is read.
    const std::ptrdiff_t back = isRightToLeft() ? 1 : -1;
    std::ptrdiff_t target = index;
    switch (key.key()) {
    case Qt::Key_Left:
        target = index + back;
        break;
    case Qt::Key_Right:
        target = index - back;
        break;
    case Qt::Key_Up:
        target = index - 1;
        break;
    case Qt::Key_Down:
        target = index + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    default:
        return false;
    }
    // With a modifier the key does nothing here, and never walks out of the strip as a button's arrows
    // would.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && target >= 0 && target < count && target != index) {
        FilterChipButton* next = all[static_cast<std::size_t>(target)];
        // The keyboard moves first, as on the memo tabs, and the chip it lands on is then chosen.
        next->setFocus(Qt::TabFocusReason);
        choose(next->entry());
    }
    return true;
}

void FilterStrip::updateChipSelection(bool animated) {
    const std::vector<FilterChipButton*> all = chips();
    for (FilterChipButton* chip : all) {
        chip->setSelected(chip->entry() == m_selection, animated);
    }
    const FilterChipButton* stop = stopChip();
    for (FilterChipButton* chip : all) {
        chip->setFocusPolicy(chip == stop ? Qt::TabFocus : Qt::NoFocus);
    }
}

FilterChipButton* FilterStrip::stopChip() const {
    const std::vector<FilterChipButton*> all = chips();
    const auto chosen =
        std::find_if(all.begin(), all.end(), [](const FilterChipButton* chip) { return chip->isSelected(); });
    return chosen != all.end() ? *chosen : all.front();
}

FilterChipButton* FilterStrip::keyboardChip() const {
    auto* chip = qobject_cast<FilterChipButton*>(window()->focusWidget());
    return chip != nullptr && chip->parentWidget() == m_content ? chip : nullptr;
}

void FilterStrip::keepKeyboardOnStop() {
    FilterChipButton* from = keyboardChip();
    FilterChipButton* stop = stopChip();
    if (from != nullptr && from != stop) {
        // The chip it lands on shows the focus ring as the one it leaves did.
        stop->setFocus(FocusRing::isKept(from) ? Qt::TabFocusReason : Qt::OtherFocusReason);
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
