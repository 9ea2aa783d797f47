#include "settings/debug_settings.h"

#include "app/utils/text_format.h"
#include "settings/record/json_forms.h"

#include <limits>

namespace settings {

namespace {

const QString read_only_key = QStringLiteral("read_only");

using record = mixins::settings::app_param::record;

record switch_param(const QString& name, const QString& caption, bool value)
{
    return {name, caption, {}, mixins::settings::app_param::enabled_text(value)};
}

// A count with its Russian unit forms; negative values count as 0, which is also
// how the journal treats a negative length limit.
record count_param(const QString& name, const QString& caption, qint64 n, const QString& one, const QString& few,
                   const QString& many)
{
    const uint count = static_cast<uint>(qBound<qint64>(0, n, std::numeric_limits<uint>::max()));
    return {name, caption, {}, utils::plural_form(count, one, few, many)};
}

record entries_param(const QString& name, const QString& caption, int n)
{
    return count_param(name, caption, n, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей"));
}

record number_param(const QString& name, const QString& caption, int n)
{
    return {name, caption, {}, QStringLiteral("%L1").arg(n)};
}

record group_param(const QString& name, const QString& caption, const QList<record>& children)
{
    return {name, caption, children, QString()};
}

// A geometry of the engineering windows: no full-screen state.
geometry window_geometry(int x, int y, int width, int height)
{
    return geometry(true, QRect(x, y, width, height));
}

} // namespace

// cameras_

debug_settings::cameras_::cameras_()
{
    read_only_flag = false;
}

void debug_settings::cameras_::read(const QJsonObject& o)
{
    stream_url_apps.clear();
    const QJsonValue apps = o.value(QStringLiteral("stream_url_apps"));
    if (apps.isArray())
        append_records(apps.toArray(), stream_url_apps);
    read_field(o, QStringLiteral("mark_faulted"), mark_faulted);
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::cameras_::write() const
{
    return {{QStringLiteral("mark_faulted"), mark_faulted},
            {read_only_key, read_only_flag},
            {QStringLiteral("stream_url_apps"), write_list(stream_url_apps)}};
}

QList<record> debug_settings::cameras_::params() const
{
    return {switch_param(QStringLiteral("mark_faulted"), QStringLiteral("Помечать с ошибкой"), mark_faulted),
            entries_param(QStringLiteral("stream_url_apps"), QStringLiteral("Приложения для потоков"),
                          stream_url_apps.size())};
}

// engineering_menu_

void debug_settings::engineering_menu_::read(const QJsonObject& o)
{
    quick_buttons.clear();
    const QJsonValue buttons = o.value(QStringLiteral("quick_buttons"));
    if (buttons.isArray()) {
        for (const QJsonValue& button : buttons.toArray())
            quick_buttons << button.toString();
    }
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::engineering_menu_::write() const
{
    return {{QStringLiteral("quick_buttons"), QJsonArray::fromStringList(quick_buttons)},
            {read_only_key, read_only_flag}};
}

QList<record> debug_settings::engineering_menu_::params() const
{
    return {entries_param(QStringLiteral("quick_buttons"), QStringLiteral("Кнопки действий"), quick_buttons.size())};
}

// logging_

void debug_settings::logging_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("enable_stdout"), enable_stdout);
    read_field(o, QStringLiteral("enabled"), enabled);
    read_field(o, QStringLiteral("force_path"), force_path);
    read_field(o, QStringLiteral("limit_stdout_length"), limit_stdout_length);
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::logging_::write() const
{
    return {{QStringLiteral("enable_stdout"), enable_stdout},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("force_path"), force_path},
            {QStringLiteral("limit_stdout_length"), write_int64(limit_stdout_length)},
            {read_only_key, read_only_flag}};
}

QList<record> debug_settings::logging_::params() const
{
    const QString name = QStringLiteral("limit_stdout_length");
    const QString caption = QStringLiteral("Ограничение длины для stdout");
    const record limit = limit_stdout_length == 0
                             ? record{name, caption, {}, QStringLiteral("без ограничений")}
                             : count_param(name, caption, limit_stdout_length, QStringLiteral("символ"),
                                           QStringLiteral("символа"), QStringLiteral("символов"));
    return {switch_param(QStringLiteral("enabled"), QStringLiteral("Включено"), enabled),
            switch_param(QStringLiteral("enable_stdout"), QStringLiteral("Включен stdout"), enable_stdout),
            {QStringLiteral("force_path"), QStringLiteral("Принудительно писать журнал"), {}, force_path},
            limit};
}

// metrics_

void debug_settings::metrics_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("enabled"), enabled);
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::metrics_::write() const
{
    return {{QStringLiteral("enabled"), enabled}, {read_only_key, read_only_flag}};
}

QList<record> debug_settings::metrics_::params() const
{
    return {switch_param(QStringLiteral("enabled"), QStringLiteral("Включено"), enabled)};
}

// views_

void debug_settings::views_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("enable_server_views"), enable_server_views);
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::views_::write() const
{
    return {{QStringLiteral("enable_server_views"), enable_server_views}, {read_only_key, read_only_flag}};
}

QList<record> debug_settings::views_::params() const
{
    return {switch_param(QStringLiteral("enable_server_views"), QStringLiteral("Включено"), enable_server_views)};
}

// windows_::app_params_

debug_settings::windows_::app_params_::app_params_()
    : geometry(window_geometry(500, 200, 800, 600))
{
}

void debug_settings::windows_::app_params_::read(const QJsonObject& o)
{
    geometry.read_section(o);
    read_field(o, QStringLiteral("linear"), linear);
    read_field(o, read_only_key, read_only_flag);
    read_field(o, QStringLiteral("update_interval_ms"), update_interval_ms);
}

QJsonObject debug_settings::windows_::app_params_::write() const
{
    return {{geometry.key(), geometry.write()},
            {QStringLiteral("linear"), linear},
            {read_only_key, read_only_flag},
            {QStringLiteral("update_interval_ms"), update_interval_ms}};
}

QList<record> debug_settings::windows_::app_params_::params() const
{
    return {group_param(geometry.key(), QStringLiteral("Геометрия окна"), geometry.params()),
            switch_param(QStringLiteral("linear"), QStringLiteral("Линейный вывод"), linear),
            number_param(QStringLiteral("update_interval_ms"), QStringLiteral("Интервал обновления (мс)"),
                         update_interval_ms)};
}

// windows_::events_

void debug_settings::windows_::events_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("enabled"), enabled);
    read_field(o, QStringLiteral("filter"), filter);
    read_field(o, QStringLiteral("height"), height);
    read_field(o, read_only_key, read_only_flag);
    read_field(o, QStringLiteral("scroll"), scroll);
    read_field(o, QStringLiteral("sound"), sound);
    read_field(o, QStringLiteral("useful_only"), useful_only);
}

QJsonObject debug_settings::windows_::events_::write() const
{
    return {{QStringLiteral("enabled"), enabled},
            {QStringLiteral("filter"), filter},
            {QStringLiteral("height"), height},
            {read_only_key, read_only_flag},
            {QStringLiteral("scroll"), scroll},
            {QStringLiteral("sound"), sound},
            {QStringLiteral("useful_only"), useful_only}};
}

QList<record> debug_settings::windows_::events_::params() const
{
    return {switch_param(QStringLiteral("enabled"), QStringLiteral("Включено"), enabled),
            number_param(QStringLiteral("filter"), QStringLiteral("ID активного фильтра"), filter),
            count_param(QStringLiteral("height"), QStringLiteral("Высота строки записи"), height,
                        QStringLiteral("пиксель"), QStringLiteral("пикселя"), QStringLiteral("пикселей")),
            switch_param(QStringLiteral("scroll"), QStringLiteral("Прокрутка списка"), scroll),
            switch_param(QStringLiteral("sound"), QStringLiteral("Звук уведомлений"), sound),
            switch_param(QStringLiteral("useful_only"), QStringLiteral("Только полезные события"), useful_only)};
}

// windows_::logging_

debug_settings::windows_::logging_::logging_()
    : geometry(window_geometry(100, 100, 1100, 700))
{
}

void debug_settings::windows_::logging_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("autoscroll"), autoscroll);
    read_field(o, QStringLiteral("cancel_import_on_close"), cancel_import_on_close);
    read_field(o, QStringLiteral("console"), console);
    geometry.read_section(o);
    read_field(o, read_only_key, read_only_flag);
    read_field(o, QStringLiteral("reload_on_clear"), reload_on_clear);
    read_field(o, QStringLiteral("wordwrap"), wordwrap);
}

QJsonObject debug_settings::windows_::logging_::write() const
{
    return {{QStringLiteral("autoscroll"), autoscroll},
            {QStringLiteral("cancel_import_on_close"), cancel_import_on_close},
            {QStringLiteral("console"), console},
            {geometry.key(), geometry.write()},
            {read_only_key, read_only_flag},
            {QStringLiteral("reload_on_clear"), reload_on_clear},
            {QStringLiteral("wordwrap"), wordwrap}};
}

QList<record> debug_settings::windows_::logging_::params() const
{
    return {switch_param(QStringLiteral("autoscroll"), QStringLiteral("Автопрокрутка списка"), autoscroll),
            switch_param(QStringLiteral("cancel_import_on_close"), QStringLiteral("Останавка импорта при выходе"),
                         cancel_import_on_close),
            switch_param(QStringLiteral("console"), QStringLiteral("Консоль выполнения команд"), console),
            group_param(geometry.key(), QStringLiteral("Геометрия окна"), geometry.params()),
            switch_param(QStringLiteral("reload_on_clear"), QStringLiteral("Перезагружать при очистке"),
                         reload_on_clear),
            switch_param(QStringLiteral("wordwrap"), QStringLiteral("Перенос строк по словам"), wordwrap)};
}

// windows_

debug_settings::windows_::windows_()
{
    read_only_flag = false;
}

void debug_settings::windows_::read(const QJsonObject& o)
{
    read_named_section(o, QStringLiteral("app_params"), app_params);
    read_named_section(o, QStringLiteral("events"), events);
    read_named_section(o, QStringLiteral("logging"), logging);
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::windows_::write() const
{
    return {{QStringLiteral("app_params"), app_params.write()},
            {QStringLiteral("events"), events.write()},
            {QStringLiteral("logging"), logging.write()},
            {read_only_key, read_only_flag}};
}

QList<record> debug_settings::windows_::params() const
{
    return {group_param(QStringLiteral("app_params"), QStringLiteral("Параметры приложения"), app_params.params()),
            group_param(QStringLiteral("events"), QStringLiteral("События"), events.params()),
            group_param(QStringLiteral("logging"), QStringLiteral("Журнал"), logging.params())};
}

void debug_settings::windows_::clear_read_only()
{
    read_only_flag = false;
    app_params.clear_read_only();
    events.clear_read_only();
    logging.clear_read_only();
}

bool debug_settings::windows_::read_only(bool own_only) const
{
    if (own_only)
        return read_only_flag;
    return read_only_flag || app_params.read_only(false) || events.read_only(false) || logging.read_only(false);
}

// debug_settings

debug_settings::debug_settings()
{
    read_only_flag = false;
}

void debug_settings::read(const QJsonObject& o)
{
    read_named_section(o, QStringLiteral("cameras"), cameras);
    read_named_section(o, QStringLiteral("engineering_menu"), engineering_menu);
    read_named_section(o, QStringLiteral("logging"), logging);
    read_named_section(o, QStringLiteral("metrics"), metrics);
    read_named_section(o, QStringLiteral("views"), views);
    read_named_section(o, QStringLiteral("windows"), windows);
    read_field(o, QStringLiteral("debug_shortcuts"), debug_shortcuts);
    read_field(o, QStringLiteral("extended_debug"), extended_debug);
    read_field(o, read_only_key, read_only_flag);
}

QJsonObject debug_settings::write() const
{
    return {{QStringLiteral("cameras"), cameras.write()},
            {QStringLiteral("debug_shortcuts"), debug_shortcuts},
            {QStringLiteral("engineering_menu"), engineering_menu.write()},
            {QStringLiteral("extended_debug"), extended_debug},
            {QStringLiteral("logging"), logging.write()},
            {QStringLiteral("metrics"), metrics.write()},
            {read_only_key, read_only_flag},
            {QStringLiteral("views"), views.write()},
            {QStringLiteral("windows"), windows.write()}};
}

QList<record> debug_settings::params() const
{
    return {group_param(QStringLiteral("cameras"), QStringLiteral("Камеры"), cameras.params()),
            switch_param(QStringLiteral("debug_shortcuts"), QStringLiteral("Горячие клавиши отладки"), debug_shortcuts),
            group_param(QStringLiteral("engineering_menu"), QStringLiteral("Инженерное меню"),
                        engineering_menu.params()),
            switch_param(QStringLiteral("extended_debug"), QStringLiteral("Расширенная отладка"), extended_debug),
            group_param(QStringLiteral("logging"), QStringLiteral("Журнал"), logging.params()),
            group_param(QStringLiteral("metrics"), QStringLiteral("Метрика"), metrics.params()),
            group_param(QStringLiteral("views"), QStringLiteral("Виды"), views.params()),
            group_param(QStringLiteral("windows"), QStringLiteral("Окна"), windows.params())};
}

void debug_settings::clear_read_only()
{
    read_only_flag = false;
    cameras.clear_read_only();
    engineering_menu.clear_read_only();
    logging.clear_read_only();
    metrics.clear_read_only();
    views.clear_read_only();
    windows.clear_read_only();
}

bool debug_settings::read_only(bool own_only) const
{
    if (own_only)
        return read_only_flag;
    return read_only_flag || cameras.read_only(false) || engineering_menu.read_only(false) || logging.read_only(false)
           || metrics.read_only(false) || views.read_only(false) || windows.read_only(false);
}

} // namespace settings
