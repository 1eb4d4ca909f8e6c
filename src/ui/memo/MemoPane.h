#pragma once

#include "core/text/AppLanguage.h"
#include "ui/memo/MemoTab.h"

#include <QWidget>

class QVBoxLayout;

namespace vz {

class AppHarnesses;
class AppLibrary;
class MemoSegmentedControl;
class ThemedScrollArea;

// The selected session's memo, or its details, under a two-tab switch. Follows the library and
// the chosen memo harness; the
// chosen tab is the pane's own: it survives a change of selection and starts on the memo when
// the pane is built again.
class MemoPane : public QWidget {
    Q_OBJECT

public:
    MemoPane(AppLibrary& library, AppHarnesses& harnesses, AppLanguage language, QWidget* parent = nullptr);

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

    AppLibrary& m_library;
    AppHarnesses& m_harnesses;
    const AppLanguage m_language;
    MemoSegmentedControl* m_tabs;
    ThemedScrollArea* m_scroll;
    QWidget* m_content = nullptr;
};

} // namespace vz
