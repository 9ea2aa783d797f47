#include "settings/structures/stream_url_app.h"

#include "serialization/fields.h"
#include "settings/structures/constants.h"

namespace settings::structures {

namespace {

constexpr field_list app_fields{
    field("args", &stream_url_app::args, or_zero),
    field("console", &stream_url_app::console),
    field("name", &stream_url_app::name),
    field("path", &stream_url_app::path),
};

} // namespace

void stream_url_app::read(const QJsonObject& object)
{
    app_fields.read(object, *this);
}

QJsonObject stream_url_app::write() const
{
    return app_fields.write(*this);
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
