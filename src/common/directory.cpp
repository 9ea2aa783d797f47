#include "common/directory.h"

#include "common/tree_log.h"
#include "common/view.h"

#include <QtCore/QJsonArray>

namespace common {

directory::directory()
    : element(directory_kind)
{
}

void directory::read(const QJsonObject& object)
{
    children.clear();
    name = object.value(QStringLiteral("name")).toString();
    type = directory_kind;
    const QJsonValue childs = object.value(QStringLiteral("childs"));
    if (childs.isArray())
        read_children(childs.toArray());
}

QJsonObject directory::write() const
{
    QJsonArray childs;
    for (const element_ptr& child : children)
        childs.append(child->write());
    return {
        {QStringLiteral("childs"), childs},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), directory_kind},
    };
}

namespace {

// The empty node of a child's kind, or null for a kind this reader does not know.
element_ptr make_child(const QJsonObject& object)
{
    const QJsonValue version = object.value(QStringLiteral("version"));
    const int v = version.isUndefined() ? 1 : version.toInt(0);
    const QJsonValue kind = object.value(QStringLiteral("type"));
    if (v == 0 || v == 1) {
        switch (kind.toInt(0)) {
        case element::directory_kind: return std::make_shared<directory>();
        case element::view_kind: return std::make_shared<view>();
        default: return nullptr;
        }
    }
    const QString text = kind.toString();
    if (text == QLatin1String("directory"))
        return std::make_shared<directory>();
    if (text == QLatin1String("view"))
        return std::make_shared<view>();
    // A newer program's kind, or a damaged file: keep the rest of the tree.
    log_view_tree(logs::message_level::warning, QStringLiteral("read_children"),
                  QStringLiteral("Unhandled value \"%1\", element skipped").arg(text));
    return nullptr;
}

} // namespace

void directory::read_children(const QJsonArray& array)
{
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        const element_ptr child = make_child(object);
        if (!child)
            continue;
        child->read(object);
        children.append(child);
    }
}

} // namespace common
