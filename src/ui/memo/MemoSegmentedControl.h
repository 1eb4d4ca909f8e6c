#pragma once

#include "core/text/AppLanguage.h"
#include "ui/memo/MemoTab.h"

#include <QWidget>

#include <vector>

namespace vz {

class SegmentedTabButton;

// The two-tab switch at the top of the memo pane. Pressing a tab selects it.
class MemoSegmentedControl : public QWidget {
    Q_OBJECT

public:
    MemoSegmentedControl(MemoTab selection, std::vector<MemoTab> tabs, AppLanguage language,
                         QWidget* parent = nullptr);

    MemoTab selection() const { return m_selection; }
    void setSelection(MemoTab tab);
    SegmentedTabButton* button(MemoTab tab) const;

signals:
    void selectionChanged(MemoTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MemoTab m_selection;
    std::vector<std::pair<MemoTab, SegmentedTabButton*>> m_buttons;
};

} // namespace vz
