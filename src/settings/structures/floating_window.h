// A detached window remembered for the next start: its kind, what it shows and where.
#pragma once

#include "common/sidenav_tags.h"
#include "settings/geometry.h"

namespace settings::structures {

class floating_window : public serializable
{
public:
    enum kind : int {
        none = 0,
        alarm_monitor = 1,
        guard_monitor = 2,
        events = 3,
        map = 4,
        monitoring = 5,
        plan = 6,
        report = 7,
        view = 8,
    };

    floating_window() = default;
    floating_window(int type, QString ident, settings::geometry geometry);

    // "geometry" (read by the geometry record), "ident" (kept when missing),
    // "type" (the kind's text; any other text or none gives 0).
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    // "geometry", "ident", "type".
    QStringList diff(const serializable& other, const QString& path) const override;

    bool operator==(const floating_window& other) const;
    bool operator!=(const floating_window& other) const { return !(*this == other); }

    // "alarm_monitor" … "view"; empty for 0 and any other value.
    static QString type_name(int type);

    // "server:" + server, or "server:%1:%2" with a plan id; the main server is "main".
    static QString server_ident(const QString& server, const QString& id);
    // "tag:%1:%2" for alarm monitors, common and private views and maps; else empty.
    static QString tag_ident(const sidenav_tags::tag_compound& tag);
    // "report:" + name.
    static QString report_ident(const QString& name);
    // The server of a server ident: empty (the main server) for exactly "main".
    static QString server_of(const QString& text);

    // The ident starts with kind + ":".
    bool ident_is(const QString& kind) const;
    // The text after the first ":" of the ident; empty without one.
    QString ident_value() const;
    // The tag of a "tag:" ident; the zero tag for anything else.
    sidenav_tags::tag_compound ident_tag() const;

    settings::geometry geometry;
    QString ident;
    int type = none;
};

} // namespace settings::structures
