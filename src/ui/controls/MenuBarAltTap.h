#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;

namespace vz {

// A tap of Alt takes the keyboard to the menu bar also while a screen reader runs. Its accessibility
// bridge holds each key back until the reader has seen it, then delivers it again, and Qt asks whether
// a shortcut wants a key press that does not come from the window system once more: the menu bar's Alt
// navigation waits for Alt's release on that question. When the reader takes longer than the tap, the
// release has already taken the keyboard to the menu bar by the time the press comes again; the menu
// bar would wait for a release once more, and the release delivered late would take the keyboard away
// again. The question asked again for a press of Alt already asked about goes no further.
class MenuBarAltTap : public QObject {
public:
    // For the menu bar's life.
    static void install(QMenuBar& menuBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MenuBarAltTap(QMenuBar& menuBar);

    QPointer<QMenuBar> m_menuBar;
    // The window system's own question about a press of Alt was asked, and the bridge's may follow.
    bool m_asked = false;
};

} // namespace vz
