#pragma once

#include "core/text/AppLanguage.h"

#include <QWidget>

#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QKeyEvent;

namespace vz {

class FilterChipButton;
class ThemedScrollArea;

// The strip of tag chips above the library list: "All" first, then every tag as stored. The
// chosen tag belongs to the library pane; the strip shows it and reports clicks. It scrolls
// sideways with either wheel.
//
// From the keyboard the strip is one Tab stop, as a group of radio buttons is: Tab enters it on the
// chosen chip (on "All" when no chip is drawn chosen) and the next Tab leaves it. The arrows move to
// the neighbouring chip and choose it, Home and End to the first and the last; the focused chip is
// kept in view. The keyboard stays on the chosen chip when a click chooses another or the tags
// change under it.
class FilterStrip : public QWidget {
    Q_OBJECT

public:
    FilterStrip(AppLanguage language, QWidget* parent = nullptr);

    // A new tag list. After the first one, a chosen tag that no tag of the new list equals
    // (ignoring case, as the search does) is dropped: selectionChanged(none).
    void setFilters(const std::vector<QString>& filters);
    const std::vector<QString>& filters() const { return m_filters; }
    // The chosen tag; none is "All". A chip is drawn selected only when it equals it exactly.
    void setSelection(const std::optional<QString>& selection);
    const std::optional<QString>& selection() const { return m_selection; }

    // The chips in display order, "All" first.
    std::vector<FilterChipButton*> chips() const;

    // The horizontal scroll offset, in pixels.
    int scrollOffset() const;

    // Width of the fade at the trailing edge.
    static constexpr int kFadeWidth = 18;

signals:
    // A chip was clicked, or the chosen tag vanished.
    void selectionChanged(const std::optional<QString>& selection);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    FilterChipButton* makeChip(const std::optional<QString>& entry);
    // Draws the chosen chip and makes it the strip's one Tab stop.
    void updateChipSelection(bool animated);
    FilterChipButton* stopChip() const;
    // The chip with the window's keyboard, or null.
    FilterChipButton* keyboardChip() const;
    // The keyboard, when it is on another chip than the stop, goes to the stop.
    void keepKeyboardOnStop();
    void choose(const std::optional<QString>& entry);
    bool moveByKey(FilterChipButton& from, const QKeyEvent& key);
    void updateFade();

    AppLanguage m_language;
    std::vector<QString> m_filters;
    std::optional<QString> m_selection;
    bool m_hasFilters = false;
    ThemedScrollArea* m_scroll;
    QWidget* m_content;
    QHBoxLayout* m_row;
    QGraphicsOpacityEffect* m_fade;
};

} // namespace vz
