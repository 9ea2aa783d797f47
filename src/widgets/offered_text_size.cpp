#include "widgets/offered_text_size.h"

#include "core/utils/malloced.h"

#include <QtCore/QDeadlineTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstring>
#include <memory>

namespace widgets {

namespace {

xcb_atom_t atom_of(xcb_connection_t* connection, const char* name)
{
    auto reply = utils::own_malloced(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The size the owner's answer in the window's property states; the window's
// SelectionNotify has come.
qint64 stated_size(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t incr)
{
    auto reply = utils::own_malloced(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return offered_size_unknown;
    const int length = xcb_get_property_value_length(reply.get());
    if (reply->type == incr) {
        // A large text comes in portions; the first answer states its size.
        if (reply->format != 32 || length < 4)
            return offered_size_unknown;
        quint32 total = 0;
        std::memcpy(&total, xcb_get_property_value(reply.get()), sizeof total);
        return qint64(total);
    }
    return qint64(length) + qint64(reply->bytes_after);
}

} // namespace

qint64 offered_text_bytes(const QByteArray& display, int timeout_ms)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return offered_size_unknown;
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(name.constData(), &screen_number);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closing(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return offered_size_unknown;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return offered_size_unknown;

    const xcb_atom_t clipboard = atom_of(connection, "CLIPBOARD");
    const xcb_atom_t utf8 = atom_of(connection, "UTF8_STRING");
    const xcb_atom_t incr = atom_of(connection, "INCR");
    const xcb_atom_t property = atom_of(connection, "VELUNAR_OFFERED_TEXT");
    if (!clipboard || !utf8 || !incr || !property)
        return offered_size_unknown;
    auto owner = utils::own_malloced(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return offered_size_unknown;

    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(connection, window, clipboard, utf8, property, XCB_CURRENT_TIME);
    xcb_flush(connection);

    qint64 size = offered_size_late;
    const QDeadlineTimer deadline(timeout_ms);
    while (true) {
        if (xcb_connection_has_error(connection)) {
            size = offered_size_unknown;
            break;
        }
        auto event = utils::own_malloced(xcb_poll_for_event(connection));
        if (!event) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&ready, 1, int(left));
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            continue;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->requestor != window)
            continue;
        size = notify->property != XCB_ATOM_NONE ? stated_size(connection, window, property, incr)
                                                 : offered_size_unknown;
        break;
    }
    // The owner of a large text waits for the property's deletion before each
    // portion: with the window gone it sends none.
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return size;
}

} // namespace widgets
