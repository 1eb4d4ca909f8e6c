#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <bitset>

namespace vz {

// Keeps from the program the release of a key that was pressed while another program had the keyboard:
// the Tab of the window manager's window switcher, let go just after the switcher brought the user back
// to one of our windows. Qt would pass it on as a key of ours, and its accessibility bridge tells a screen
// reader of it right behind the window's activation. A reader handles a key at once, before the events
// waiting in its queue, and takes the window the tree says is active as the one the user is in, so it
// then skips the activation as old news: an alert the user comes back to would be read as its button
// alone, never its title and message. The key belongs to where it was pressed; nothing here acts on a
// release without its press.
//
// On X11 only; elsewhere it never hears an X event and drops nothing. GUI thread.
class X11StrayKeyReleaseFilter : public QAbstractNativeEventFilter {
public:
    // Filters the application's events from now on, until it goes.
    X11StrayKeyReleaseFilter();
    ~X11StrayKeyReleaseFilter() override;
    X11StrayKeyReleaseFilter(const X11StrayKeyReleaseFilter&) = delete;
    X11StrayKeyReleaseFilter& operator=(const X11StrayKeyReleaseFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The keys, by X key code, whose press reached this program and whose release has not.
    std::bitset<256> m_pressed;
};

} // namespace vz
