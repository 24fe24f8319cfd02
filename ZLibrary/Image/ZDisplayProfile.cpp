/*
 * Asks the X server for the profile attached to the root window of the display's default screen,
 * over a connection opened and closed within the call. Every failure takes the same way out:
 * replies are freed, the connection is closed and an empty result is returned.
 */
#include "ZLibrary/Image/ZDisplayProfile.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

ZData ZDisplayProfile::inq_main_display_profile()
{
    return inq_x11_profile(nullptr);
}

ZData ZDisplayProfile::inq_x11_profile(const char* display_name)
{
    ZData result;
    if (!display_name && !std::getenv("DISPLAY"))
        return result;
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(display_name, &screen_number);
    // xcb_connect reports failure through a connection object in an error state, and that object
    // still has to be disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return result;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Steps to the screen named by the display string; rem reaches zero if the server has fewer
    // screens.
    for (int i = 0; i < screen_number && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return result;
    }
    const xcb_window_t root = it.data->root;

    static const char kAtom[] = "_ICC_PROFILE";
    // The argument 1 means "only if it exists": the server creates no atom and answers
    // XCB_ATOM_NONE when the name is unknown.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(kAtom)), kAtom), nullptr);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        std::free(atom);
        xcb_disconnect(c);
        return result;
    }
    // The length is counted in 32-bit units.
    const uint32_t max_units = static_cast<uint32_t>(s_max_profile_bytes / 4);
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, max_units), nullptr);
    // bytes_after is non-zero when the property exceeds the 16777216 units (64 MiB) requested, so
    // a truncated profile is not accepted.
    if (prop && prop->format == 8 && prop->bytes_after == 0) {
        const int n = xcb_get_property_value_length(prop);
        if (n > 0 && n <= s_max_profile_bytes)
            result = ZData(static_cast<const unsigned char*>(xcb_get_property_value(prop)), n);
    }
    std::free(prop);
    std::free(atom);
    xcb_disconnect(c);
    return result;
}
