#include "core/mixins/settings/app_param.h"

namespace mixins::settings {

bool app_param::record::operator==(const record& other) const
{
    return name == other.name && caption == other.caption && value == other.value && children == other.children;
}

QString app_param::enabled_text(bool enabled)
{
    return enabled ? QStringLiteral("включено") : QStringLiteral("отключено");
}

namespace {

app_param::record find_in(const QList<app_param::record>& records, const QString& prefix, const QString& name)
{
    for (const app_param::record& r : records) {
        const QString full = prefix.isEmpty() ? r.name : prefix + QLatin1Char('.') + r.name;
        if (full == name)
            return r;
        if (!r.children.isEmpty()) {
            app_param::record found = find_in(r.children, full, name);
            if (!found.name.isEmpty())
                return found;
        }
    }
    return {};
}

} // namespace

app_param::record app_param::find_record(const QList<record>& records, const QString& name)
{
    return find_in(records, QString(), name);
}

void app_param::register_meta_type()
{
    qRegisterMetaType<param_source>("mixins::settings::app_param::param_source");
}

} // namespace mixins::settings
