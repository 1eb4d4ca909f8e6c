#pragma once

#include "core/text/AppLanguage.h"

#include <QWidget>

#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QHBoxLayout;

namespace vz {

class FilterChipButton;
class ThemedScrollArea;

// The strip of tag chips above the library list: "All" first, then every tag as stored. The
// chosen tag belongs to the library pane; the strip shows it and reports clicks. It scrolls
// sideways with either wheel, and the chips take the keyboard (Tab to enter, Left and Right to
// move, Space to choose) with the focused chip kept in view.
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
    void updateChipSelection(bool animated);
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
