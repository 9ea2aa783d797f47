#include "settings/structures/stream_url_app.h"

#include "settings/structures/constants.h"

namespace settings::structures {

namespace {

const QString args_key = QStringLiteral("args");
const QString console_key = QStringLiteral("console");
const QString name_key = QStringLiteral("name");
const QString path_key = QStringLiteral("path");

} // namespace

void stream_url_app::read(const QJsonObject& object)
{
    args.clear();
    const QJsonValue list = object.value(args_key);
    if (list.isArray()) {
        for (const QJsonValue& arg : list.toArray())
            args << arg.toString();
    }
    read_field(object, console_key, console);
    read_field(object, name_key, name);
    read_field(object, path_key, path);
}

QJsonObject stream_url_app::write() const
{
    return {{args_key, QJsonArray::fromStringList(args)}, {console_key, console}, {name_key, name}, {path_key, path}};
}

bool stream_url_app::uses_url() const
{
    for (const QString& arg : args) {
        if (arg.contains(url_placeholder))
            return true;
    }
    return false;
}

QStringList stream_url_app::arguments(const QString& url) const
{
    QStringList result = args;
    for (QString& arg : result)
        arg.replace(url_placeholder, url);
    return result;
}

void stream_url_app::register_meta_type()
{
    qRegisterMetaType<stream_url_app>("settings::structures::stream_url_app");
}

} // namespace settings::structures
