#include "displays/edid_source.h"

#include "displays/edid.h"

#include "core/utils/malloced.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <utility>

namespace displays {

namespace {

QByteArray output_property(xcb_connection_t* connection, xcb_randr_output_t output, xcb_atom_t atom)
{
    // The length counts 32-bit units.
    auto reply = utils::own_malloced(xcb_randr_get_output_property_reply(
        connection,
        xcb_randr_get_output_property(connection, output, atom, XCB_ATOM_ANY, 0, edid_source::max_edid_size / 4,
                                      0, 0),
        nullptr));
    if (!reply || reply->format != 8)
        return QByteArray();
    const int length = qMin(xcb_randr_get_output_property_data_length(reply.get()), edid_source::max_edid_size);
    if (length <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(reply.get())), length);
}

QByteArray find_output_edid(xcb_connection_t* connection, const QByteArray& name)
{
    auto version = utils::own_malloced(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr));
    if (!version)
        return QByteArray();
    static const char atom_name[] = "EDID";
    auto atom = utils::own_malloced(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof(atom_name) - 1, atom_name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return QByteArray();
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it)) {
        auto resources = utils::own_malloced(xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, it.data->root), nullptr));
        if (!resources)
            continue;
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        for (int i = 0; i < count; ++i) {
            auto info = utils::own_malloced(xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp), nullptr));
            if (!info)
                continue;
            const QByteArray output_name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                         xcb_randr_get_output_info_name_length(info.get()));
            if (output_name == name)
                return output_property(connection, outputs[i], atom->atom);
        }
    }
    return QByteArray();
}

QByteArray usable(QByteArray block)
{
    return block.size() < edid_block_size ? QByteArray() : block;
}

} // namespace

const QString edid_source::default_drm_root = QStringLiteral("/sys/class/drm");

edid_source::edid_source(QString drm_root, bool use_randr)
    : drm_root(std::move(drm_root))
    , use_randr(use_randr)
{
}

QByteArray edid_source::edid(const QString& system_name) const
{
    if (system_name.isEmpty())
        return QByteArray();
    if (use_randr) {
        const QByteArray block = randr_edid(system_name);
        if (!block.isEmpty())
            return block;
    }
    return drm_edid(system_name);
}

QByteArray edid_source::randr_edid(const QString& system_name)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QByteArray();
    const QByteArray display = qgetenv("DISPLAY");
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    QByteArray block;
    if (!xcb_connection_has_error(connection))
        block = find_output_edid(connection, system_name.toUtf8());
    xcb_disconnect(connection);
    return usable(block);
}

QByteArray edid_source::drm_edid(const QString& system_name) const
{
    const QRegularExpression connector(QStringLiteral("^card\\d+-%1$").arg(QRegularExpression::escape(system_name)));
    const QDir root(drm_root);
    QStringList names = root.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : qAsConst(names)) {
        if (!connector.match(name).hasMatch())
            continue;
        QFile file(root.filePath(name + QStringLiteral("/edid")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray block = usable(file.read(max_edid_size));
        if (!block.isEmpty())
            return block;
    }
    return QByteArray();
}

QString device_monitor_name(const QString& system_name, const edid_source& source)
{
    return edid_monitor_name(source.edid(system_name));
}

} // namespace displays
