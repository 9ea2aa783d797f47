#include "support/x11_outputs.h"

#include <QtCore/QProcess>
#include <QtCore/QtDebug>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace testsupport {

namespace {

// The output of that name on the first screen, else XCB_NONE.
xcb_randr_output_t find_output(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_randr_get_screen_resources_reply_t* resources = xcb_randr_get_screen_resources_reply(
        connection, xcb_randr_get_screen_resources(connection, screen->root), nullptr);
    if (!resources)
        return XCB_NONE;
    xcb_randr_output_t found = XCB_NONE;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_outputs(resources);
    for (int i = 0; i < xcb_randr_get_screen_resources_outputs_length(resources) && found == XCB_NONE; ++i) {
        xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp), nullptr);
        if (!info)
            continue;
        const QByteArray output_name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                                     xcb_randr_get_output_info_name_length(info));
        if (output_name == name)
            found = outputs[i];
        std::free(info);
    }
    std::free(resources);
    return found;
}

} // namespace

bool xrandr(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xrandr"), arguments);
    if (!process.waitForFinished(60000)) {
        qWarning() << "xrandr" << arguments << "did not end";
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool set_output_edid(const QString& output, const QByteArray& edid)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool done = false;
    if (!xcb_connection_has_error(connection)) {
        std::free(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr));
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 4, "EDID"), nullptr);
        const xcb_randr_output_t id = find_output(connection, output.toUtf8());
        if (atom && id != XCB_NONE) {
            const xcb_void_cookie_t cookie =
                edid.isEmpty()
                    ? xcb_randr_delete_output_property_checked(connection, id, atom->atom)
                    : xcb_randr_change_output_property_checked(connection, id, atom->atom, XCB_ATOM_INTEGER, 8,
                                                               XCB_PROP_MODE_REPLACE, edid.size(), edid.constData());
            xcb_generic_error_t* error = xcb_request_check(connection, cookie);
            done = !error;
            std::free(error);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return done;
}

} // namespace testsupport
