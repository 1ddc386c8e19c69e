/*
 * Opens a separate xcb connection, asks about four extensions and reduces the answers to two
 * facts. The queries are all sent before the first reply is awaited, so they share a round trip.
 */
#include "platform/X11DisplayProbe.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tarnel {

std::optional<QuickBackendChoice::DisplayFacts> X11DisplayProbe::query(const QByteArray& display) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even on failure, and it still has to be released.
        xcb_disconnect(connection);
        return std::nullopt;
    }
    const char* const names[] = {"GLX", "DRI3", "DRI2", "NV-GLX"};
    xcb_query_extension_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        cookies[i] = xcb_query_extension(connection, uint16_t(std::strlen(names[i])), names[i]);
    }
    bool present[std::size(names)] = {};
    for (size_t i = 0; i < std::size(names); ++i) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookies[i], nullptr);
        present[i] = reply && reply->present;
        std::free(reply);
    }
    xcb_disconnect(connection);
    QuickBackendChoice::DisplayFacts facts;
    facts.glx = present[0];
    // Indexes follow the order of names, so reordering that array changes what is reported.
    facts.directRendering = present[1] || present[2] || present[3];
    return facts;
}

} // namespace tarnel
