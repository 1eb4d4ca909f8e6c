#pragma once

#include "ui/memo/MemoTab.h"

#include <QWidget>

class QVBoxLayout;

namespace vz {

class AppModel;
class MemoSegmentedControl;
class ThemedScrollArea;

// The selected session's memo, or its details, under a two-tab switch. Follows the model; the
// chosen tab is the pane's own: it survives a change of selection and starts on the memo when
// the pane is built again.
class MemoPane : public QWidget {
    Q_OBJECT

public:
    MemoPane(AppModel& model, QWidget* parent = nullptr);

    MemoTab selectedTab() const;
    void setSelectedTab(MemoTab tab);
    MemoSegmentedControl* tabs() const { return m_tabs; }
    // The scrolling column's content, built again on every change it shows.
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void addMemoContent(QVBoxLayout& layout);

    AppModel& m_model;
    MemoSegmentedControl* m_tabs;
    ThemedScrollArea* m_scroll;
    QWidget* m_content = nullptr;
};

} // namespace vz
