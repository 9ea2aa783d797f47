#include "debug/app_params.h"

#include "core/logs/journal.h"
#include "core/utils/app_version.h"
#include "db/events/manager.h"
#include "db/preview_cache.h"
#include "settings/manager.h"

namespace models {

namespace {

using record = app_params::record;

const QString chain_separator = QStringLiteral(" → ");

record group(const QString& name, const QString& caption, const QList<record>& children)
{
    return record{name, caption, children, QString()};
}

QString value_of(const QList<record>& records, const QString& name)
{
    return mixins::settings::app_param::find_record(records, name).value;
}

} // namespace

QString app_params::row::key() const
{
    return parent_key.isEmpty() ? name : parent_key + QLatin1Char('.') + name;
}

app_params::providers app_params::default_providers()
{
    providers p;
    p.uptime = [] { return logs::uptime_text(uint(qMax(0, logs::journal::instance()->uptime()))); };
    p.preview_counters = [] { return db::cache::preview::instance()->counters(); };
    p.events_counters = [] { return db::events::manager::instance()->counters(); };
    p.journal_counters = [] { return logs::journal::instance()->counters(); };
    p.debug_params = [] { return settings::manager::instance()->debug_settings().params(); };
    p.capabilities = [] { return utils::capabilities_text(QStringLiteral(", ")); };
    p.preview_params = [] { return db::cache::preview::instance()->params(); };
    p.events_params = [] { return db::events::manager::instance()->params(); };
    p.journal_params = [] { return logs::journal::instance()->params(); };
    return p;
}

app_params::app_params(QObject* parent, providers given)
    : QAbstractTableModel(parent)
    , sources(std::move(given))
{
    mixins::settings::app_param::register_meta_type();
}

void app_params::set_linear(bool value)
{
    linear = value;
    if (!rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
        rows.clear();
        endRemoveRows();
    }

    const QString app_caption = tr("Приложение");
    const QList<record> counters{
        group(QStringLiteral("app"), app_caption,
              {record{QStringLiteral("uptime"), tr("Время работы"), {}, sources.uptime()}}),
        group(QStringLiteral("cam_preview"), tr("Предпросмотр камер"), sources.preview_counters()),
        group(QStringLiteral("events"), tr("События"), sources.events_counters()),
        group(QStringLiteral("logging"), tr("Журнал"), sources.journal_counters()),
    };
    QString capabilities = sources.capabilities();
    if (capabilities.isEmpty())
        capabilities = tr("не определены");
    const QList<record> defines{group(
        QStringLiteral("app"), app_caption,
        {
            record{QStringLiteral("branch"), tr("Ветка"), {}, utils::app_branch()},
            record{QStringLiteral("build"), tr("Номер сборки"), {}, QString::number(utils::app_build())},
            record{QStringLiteral("caps"), tr("Возможности приложения"), {}, capabilities},
            record{QStringLiteral("commit"), tr("ID коммита"), {}, utils::app_revision()},
            record{QStringLiteral("version"), tr("Версия"), {}, utils::app_version()},
        })};
    const QList<record> tunables{
        group(QStringLiteral("cam_preview"), tr("Предпросмотр камер"), sources.preview_params()),
        group(QStringLiteral("events"), tr("События"), sources.events_params()),
        group(QStringLiteral("logging"), tr("Журнал"), sources.journal_params()),
    };

    const auto section = [this](param_source source, const char* root, const QList<record>& records) {
        append_records(source, records, record{QString::fromLatin1(root), {}, {}, {}}, 0);
    };
    section(param_source::counters, "counters", counters);
    section(param_source::debug, "debug", sources.debug_params());
    section(param_source::app, "defines", defines);
    section(param_source::settings, "settings", tunables);
}

void app_params::append_records(param_source source, const QList<record>& records, const record& parent, uint depth)
{
    for (const record& r : records) {
        const QString key = parent.name.isEmpty() ? r.name : parent.name + QLatin1Char('.') + r.name;
        const QString chain = parent.caption.isEmpty() ? r.caption : parent.caption + chain_separator + r.caption;
        const bool has_children = !r.children.isEmpty();
        if (!linear || !r.value.isEmpty()) {
            auto added = std::make_shared<row>(
                row{source, parent.name, r.name, linear ? chain : r.caption, has_children, depth, r.value});
            beginInsertRows(QModelIndex(), rows.size(), rows.size());
            rows.append(std::move(added));
            endInsertRows();
        }
        if (has_children)
            append_records(source, r.children, record{key, chain, r.children, r.value}, depth + 1);
    }
}

void app_params::refresh_counters()
{
    const QList<record> preview = sources.preview_counters();
    const QList<record> events = sources.events_counters();
    const QList<record> journal = sources.journal_counters();
    const QList<QPair<QString, std::function<QString()>>> updates{
        {QStringLiteral("counters.app.uptime"), [this] { return sources.uptime(); }},
        {QStringLiteral("counters.cam_preview.count"), [&] { return value_of(preview, QStringLiteral("count")); }},
        {QStringLiteral("counters.cam_preview.memory"), [&] { return value_of(preview, QStringLiteral("memory")); }},
        {QStringLiteral("counters.events.count"), [&] { return value_of(events, QStringLiteral("count")); }},
        {QStringLiteral("counters.events.memory"), [&] { return value_of(events, QStringLiteral("memory")); }},
        {QStringLiteral("counters.logging.count"), [&] { return value_of(journal, QStringLiteral("count")); }},
        {QStringLiteral("counters.logging.last_record_id"),
         [&] { return value_of(journal, QStringLiteral("last_record_id")); }},
        {QStringLiteral("counters.logging.memory"), [&] { return value_of(journal, QStringLiteral("memory")); }},
    };
    for (int i = 0; i < rows.size(); ++i) {
        row& r = *rows[i];
        if (r.source != param_source::counters)
            continue;
        const QString key = r.key();
        for (const auto& [name, value] : updates) {
            if (name != key)
                continue;
            r.value = value();
            emit dataChanged(index(i, 0), index(i, 1));
            break;
        }
    }
}

int app_params::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int app_params::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant app_params::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return {};
    const row& r = *rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? r.title : r.value;
    case Qt::UserRole:
        return r.has_children;
    case Qt::UserRole + 1:
        return r.depth;
    case Qt::UserRole + 2:
        return linear ? r.key() : r.name;
    case Qt::UserRole + 3:
        return QVariant::fromValue(r.source);
    default:
        return {};
    }
}

QVariant app_params::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return tr("Параметр");
    if (section == 1)
        return tr("Значение");
    return {};
}

} // namespace models
