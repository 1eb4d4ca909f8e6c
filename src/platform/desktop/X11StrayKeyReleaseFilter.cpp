#include "platform/desktop/X11StrayKeyReleaseFilter.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace vz {

X11StrayKeyReleaseFilter::X11StrayKeyReleaseFilter() {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11StrayKeyReleaseFilter::~X11StrayKeyReleaseFilter() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11StrayKeyReleaseFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    // A release has the same layout.
    const xcb_keycode_t key = static_cast<const xcb_key_press_event_t*>(message)->detail;
    if (type == XCB_KEY_PRESS) {
        m_pressed.set(key);
        return false;
    }
    const bool ours = m_pressed.test(key);
    m_pressed.reset(key);
    return !ours;
}

} // namespace vz
