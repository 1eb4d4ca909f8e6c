#pragma once

#include "core/text/AppLanguage.h"
#include "ui/memo/MemoTab.h"

#include <QWidget>

class QAccessibleInterface;

#include <vector>

namespace vz {

class SegmentedTabButton;

// The two-tab switch at the top of the memo pane, a tab list as the desktop's are: pressing a tab
// selects it, Tab reaches the selected one only, and Left and Right select the tab beside it and
// take the focus there, so the focused tab is always the selected one.
class MemoSegmentedControl : public QWidget {
    Q_OBJECT

public:
    MemoSegmentedControl(MemoTab selection, std::vector<MemoTab> tabs, AppLanguage language,
                         QWidget* parent = nullptr);

    MemoTab selection() const { return m_selection; }
    void setSelection(MemoTab tab);
    SegmentedTabButton* button(MemoTab tab) const;

    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

signals:
    void selectionChanged(MemoTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemoTab m_selection;
    std::vector<std::pair<MemoTab, SegmentedTabButton*>> m_buttons;
};

} // namespace vz
