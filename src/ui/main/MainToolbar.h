#pragma once

#include "core/text/AppLanguage.h"

#include <QWidget>

namespace vz {

class SquareIconButton;

// The strip across the top of the main window's content, under the window's own decorations:
// the library toggle on the left, the memo toggle and the storage button on the right. Icon
// buttons whose accessible name is their label and whose tooltip is their help text.
class MainToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kButtonSize = 32;
    static constexpr int kSideMargin = 10;

    explicit MainToolbar(AppLanguage language, QWidget* parent = nullptr);

    // The toggles' texts say what a click does.
    void setPaneVisibility(bool showsLibrary, bool showsMemo);

    SquareIconButton* libraryToggle() const { return m_libraryToggle; }
    SquareIconButton* memoToggle() const { return m_memoToggle; }
    SquareIconButton* storageButton() const { return m_storage; }

    QSize sizeHint() const override { return {0, kHeight}; }

signals:
    void libraryToggled();
    void memoToggled();
    void storageRequested();

private:
    AppLanguage m_language;
    SquareIconButton* m_libraryToggle;
    SquareIconButton* m_memoToggle;
    SquareIconButton* m_storage;
};

} // namespace vz
