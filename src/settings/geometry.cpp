#include "settings/geometry.h"

#include "serialization/json_forms.h"
#include "settings/screen_fit.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace settings {

namespace {

const QString fullscreen_key = QStringLiteral("fullscreen");
const QString maximized_key = QStringLiteral("maximized");
const QString rect_key = QStringLiteral("rect");

} // namespace

geometry::geometry(const QRect& normal, bool is_maximized, bool is_fullscreen)
    : fullscreen(is_fullscreen)
    , maximized(is_maximized)
    , rect(normal)
{
}

geometry::geometry(bool no_fullscreen, const QRect& normal)
    : rect(normal)
    , without_fullscreen(no_fullscreen)
{
}

void geometry::read(const QJsonObject& object)
{
    if (!without_fullscreen)
        read_field(object, fullscreen_key, fullscreen);
    read_field(object, maximized_key, maximized);
    rect = rect_from_json(object.value(rect_key).toObject());
}

QJsonObject geometry::write() const
{
    QJsonObject object{{maximized_key, maximized}, {rect_key, rect_to_json(rect)}};
    if (!without_fullscreen)
        object.insert(fullscreen_key, fullscreen);
    return object;
}

QString geometry::key() const
{
    return QStringLiteral("geometry");
}

QStringList geometry::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const geometry&>(other);
    QStringList entries;
    diff_field(entries, fullscreen_key, fullscreen, o.fullscreen);
    diff_field(entries, maximized_key, maximized, o.maximized);
    diff_field(entries, rect_key, rect, o.rect);
    return prefixed(entries, path);
}

QList<geometry::record> geometry::params() const
{
    QList<record> result;
    if (!without_fullscreen)
        result << record{fullscreen_key, QStringLiteral("Полный экран"), {}, enabled_text(fullscreen)};
    result << record{maximized_key, QStringLiteral("Распахнуто"), {}, enabled_text(maximized)};
    result << record{rect_key,
                     QStringLiteral("Геометрия"),
                     {
                         {QStringLiteral("height"), QStringLiteral("Высота"), {}, QString::number(rect.height())},
                         {QStringLiteral("width"), QStringLiteral("Ширина"), {}, QString::number(rect.width())},
                         {QStringLiteral("x"), QStringLiteral("Положение по ширине"), {}, QString::number(rect.x())},
                         {QStringLiteral("y"), QStringLiteral("Положение по высоте"), {}, QString::number(rect.y())},
                     },
                     QString()};
    return result;
}

bool geometry::operator==(const geometry& other) const
{
    return fullscreen == other.fullscreen && maximized == other.maximized && rect == other.rect;
}

QRect geometry::visible_rect() const
{
    return on_screen(rect);
}

} // namespace settings
