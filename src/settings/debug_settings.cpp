#include "settings/debug_settings.h"

#include "core/utils/text_format.h"
#include "serialization/fields.h"

#include <limits>

namespace settings {

namespace {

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

using cameras_ = debug_settings::cameras_;
using logging_ = debug_settings::logging_;
using windows_ = debug_settings::windows_;

// Every record's own flag.
constexpr auto read_only_field = field("read_only", &mixins::debug_settings::read_only_flag);

constexpr field_list cameras_fields{
    field("mark_faulted", &cameras_::mark_faulted),
    read_only_field,
    field("stream_url_apps", &cameras_::stream_url_apps, or_zero),
};

constexpr field_list engineering_menu_fields{
    field("quick_buttons", &debug_settings::engineering_menu_::quick_buttons, or_zero),
    read_only_field,
};

constexpr field_list logging_fields{
    field("enable_stdout", &logging_::enable_stdout),
    field("enabled", &logging_::enabled),
    field("force_path", &logging_::force_path),
    field("limit_stdout_length", &logging_::limit_stdout_length),
    read_only_field,
};

constexpr field_list metrics_fields{field("enabled", &debug_settings::metrics_::enabled), read_only_field};

constexpr field_list views_fields{field("enable_server_views", &debug_settings::views_::enable_server_views),
                                  read_only_field};

constexpr field_list app_params_fields{
    section(&windows_::app_params_::geometry),
    field("linear", &windows_::app_params_::linear),
    read_only_field,
    field("update_interval_ms", &windows_::app_params_::update_interval_ms),
};

constexpr field_list events_window_fields{
    field("enabled", &windows_::events_::enabled),
    field("filter", &windows_::events_::filter),
    field("height", &windows_::events_::height),
    read_only_field,
    field("scroll", &windows_::events_::scroll),
    field("sound", &windows_::events_::sound),
    field("useful_only", &windows_::events_::useful_only),
};

constexpr field_list logging_window_fields{
    field("autoscroll", &windows_::logging_::autoscroll),
    field("cancel_import_on_close", &windows_::logging_::cancel_import_on_close),
    field("console", &windows_::logging_::console),
    section(&windows_::logging_::geometry),
    read_only_field,
    field("reload_on_clear", &windows_::logging_::reload_on_clear),
    field("wordwrap", &windows_::logging_::wordwrap),
};

constexpr field_list windows_fields{
    field("app_params", &windows_::app_params),
    field("events", &windows_::events),
    field("logging", &windows_::logging),
    read_only_field,
};

constexpr field_list debug_fields{
    field("cameras", &debug_settings::cameras),
    field("engineering_menu", &debug_settings::engineering_menu),
    field("logging", &debug_settings::logging),
    field("metrics", &debug_settings::metrics),
    field("views", &debug_settings::views),
    field("windows", &debug_settings::windows),
    field("debug_shortcuts", &debug_settings::debug_shortcuts),
    field("extended_debug", &debug_settings::extended_debug),
    read_only_field,
};

} // namespace

// cameras_

debug_settings::cameras_::cameras_()
{
    read_only_flag = false;
}

void debug_settings::cameras_::read(const QJsonObject& o)
{
    cameras_fields.read(o, *this);
}

QJsonObject debug_settings::cameras_::write() const
{
    return cameras_fields.write(*this);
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
    engineering_menu_fields.read(o, *this);
}

QJsonObject debug_settings::engineering_menu_::write() const
{
    return engineering_menu_fields.write(*this);
}

QList<record> debug_settings::engineering_menu_::params() const
{
    return {entries_param(QStringLiteral("quick_buttons"), QStringLiteral("Кнопки действий"), quick_buttons.size())};
}

// logging_

void debug_settings::logging_::read(const QJsonObject& o)
{
    logging_fields.read(o, *this);
}

QJsonObject debug_settings::logging_::write() const
{
    return logging_fields.write(*this);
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
    metrics_fields.read(o, *this);
}

QJsonObject debug_settings::metrics_::write() const
{
    return metrics_fields.write(*this);
}

QList<record> debug_settings::metrics_::params() const
{
    return {switch_param(QStringLiteral("enabled"), QStringLiteral("Включено"), enabled)};
}

// views_

void debug_settings::views_::read(const QJsonObject& o)
{
    views_fields.read(o, *this);
}

QJsonObject debug_settings::views_::write() const
{
    return views_fields.write(*this);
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
    app_params_fields.read(o, *this);
}

QJsonObject debug_settings::windows_::app_params_::write() const
{
    return app_params_fields.write(*this);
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
    events_window_fields.read(o, *this);
}

QJsonObject debug_settings::windows_::events_::write() const
{
    return events_window_fields.write(*this);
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
    logging_window_fields.read(o, *this);
}

QJsonObject debug_settings::windows_::logging_::write() const
{
    return logging_window_fields.write(*this);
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
    windows_fields.read(o, *this);
}

QJsonObject debug_settings::windows_::write() const
{
    return windows_fields.write(*this);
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
    debug_fields.read(o, *this);
}

QJsonObject debug_settings::write() const
{
    return debug_fields.write(*this);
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
