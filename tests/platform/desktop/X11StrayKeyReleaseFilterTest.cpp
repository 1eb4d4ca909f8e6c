#include "platform/desktop/X11StrayKeyReleaseFilter.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

constexpr xcb_keycode_t kTab = 23;
constexpr xcb_keycode_t kAlt = 64;

struct Key {
    bool press;
    xcb_keycode_t code;
};

// Each key event as the X server sends it, and whether the filter keeps it from Qt.
std::vector<bool> dropped(X11StrayKeyReleaseFilter& filter, const std::vector<Key>& keys) {
    std::vector<bool> result;
    for (const Key& key : keys) {
        xcb_key_press_event_t event{};
        // The bit the server sets on an event another client sent is ignored as Qt ignores it.
        event.response_type = key.press ? XCB_KEY_PRESS : (XCB_KEY_RELEASE | 0x80);
        event.detail = key.code;
        result.push_back(filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
    }
    return result;
}

TEST(X11StrayKeyReleaseFilterTest, DropsOnlyTheReleasesOfKeysPressedElsewhere) {
    test::testApplication();
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<bool> dropped;
    };
    const Case cases[] = {
        {"a key pressed and let go here", {{true, kTab}, {false, kTab}}, {false, false}},
        {"the switcher's Tab, pressed while another window had the keyboard", {{false, kTab}}, {true}},
        {"Alt held here across a Tab let go that was pressed elsewhere",
         {{true, kAlt}, {false, kTab}, {false, kAlt}},
         {false, true, false}},
        {"a key repeating here, let go once",
         {{true, kTab}, {true, kTab}, {false, kTab}},
         {false, false, false}},
        {"a second release after the key's own",
         {{true, kTab}, {false, kTab}, {false, kTab}},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11StrayKeyReleaseFilter filter;
        EXPECT_EQ(dropped(filter, c.keys), c.dropped);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
