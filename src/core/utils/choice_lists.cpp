#include "core/utils/choice_lists.h"

#include "core/logs/record.h"

#include <QtCore/QSize>

namespace utils {

namespace {

combo_item category_item(const QString& text, int category)
{
    return {text, QVariant(static_cast<uint>(category)), QString()};
}

combo_item separator()
{
    return {QString(), QVariant(0), QString()};
}

QList<combo_item> with_hour(QList<combo_item> items)
{
    items.append({QStringLiteral("1 час"), QVariant(3600), QString()});
    return items;
}

} // namespace

const QList<combo_item> grid_side_items{
    {QStringLiteral("1 камера"), QVariant(1), QStringLiteral(":svg/cam_view/grid1.svg")},
    {QStringLiteral("2 × 2"), QVariant(2), QStringLiteral(":svg/cam_view/grid2.svg")},
    {QStringLiteral("3 × 3"), QVariant(3), QStringLiteral(":svg/cam_view/grid3.svg")},
};

const QList<combo_item> duration_items{
    {QStringLiteral("10 секунд"), QVariant(10), QString()},
    {QStringLiteral("15 секунд"), QVariant(15), QString()},
    {QStringLiteral("20 секунд"), QVariant(20), QString()},
    {QStringLiteral("30 секунд"), QVariant(30), QString()},
    {QStringLiteral("45 секунд"), QVariant(45), QString()},
    {QStringLiteral("60 секунд"), QVariant(60), QString()},
};

// Defined after duration_items in this file, so built after it.
const QList<combo_item> duration_hour_items = with_hour(duration_items);

const QList<combo_item> journal_level_items{
    {QStringLiteral("Отслеживание"), QVariant(static_cast<uint>(logs::message_level::trace)), QString()},
    {QStringLiteral("Отладка"), QVariant(static_cast<uint>(logs::message_level::debug)), QString()},
    {QStringLiteral("Производительность"), QVariant(static_cast<uint>(logs::message_level::perf)), QString()},
    {QStringLiteral("Информация"), QVariant(static_cast<uint>(logs::message_level::info)), QString()},
    {QStringLiteral("Предупреждение"), QVariant(static_cast<uint>(logs::message_level::warning)), QString()},
    {QStringLiteral("Ошибка"), QVariant(static_cast<uint>(logs::message_level::error)), QString()},
    {QStringLiteral("Критическое"), QVariant(static_cast<uint>(logs::message_level::critical)), QString()},
};

// The special sources first, then the unspecified category, then the program's
// own categories in the alphabetical order of their texts.
const QList<combo_item> journal_category_items{
    {QStringLiteral("Любой"), QVariant(1000), QString()},
    separator(),
    category_item(QStringLiteral("FFmpeg"), logs::category::ffmpeg),
    category_item(QStringLiteral("Старый журнал"), logs::category::old_log),
    category_item(QStringLiteral("Qt"), logs::category::qt),
    separator(),
    category_item(QStringLiteral("Без уточнения"), logs::category::unspecified),
    separator(),
    category_item(QStringLiteral("HTTP API"), logs::category::api),
    category_item(QStringLiteral("Аппаратное ускорение"), logs::category::hw_accel),
    category_item(QStringLiteral("Видеоаналитика"), logs::category::analytics),
    category_item(QStringLiteral("Виды и камеры"), logs::category::view),
    category_item(QStringLiteral("Журнал"), logs::category::journal),
    category_item(QStringLiteral("Загрузки"), logs::category::downloads),
    category_item(QStringLiteral("Запись экрана"), logs::category::recording),
    category_item(QStringLiteral("Звук"), logs::category::sound),
    category_item(QStringLiteral("Карта"), logs::category::map),
    category_item(QStringLiteral("Консоль"), logs::category::console),
    category_item(QStringLiteral("Метрика"), logs::category::metrics),
    category_item(QStringLiteral("Модели данных"), logs::category::models),
    category_item(QStringLiteral("Мониторы и профили"), logs::category::displays),
    category_item(QStringLiteral("Обновление приложения"), logs::category::updater),
    category_item(QStringLiteral("План"), logs::category::plan),
    category_item(QStringLiteral("Плеер"), logs::category::player),
    category_item(QStringLiteral("Поток плеера"), logs::category::thread_p),
    category_item(QStringLiteral("Сервер"), logs::category::server),
    category_item(QStringLiteral("События"), logs::category::events),
    category_item(QStringLiteral("Управление зонами"), logs::category::zones),
    category_item(QStringLiteral("Управление серверами"), logs::category::servers),
    category_item(QStringLiteral("Хранилище данных"), logs::category::storage),
    category_item(QStringLiteral("Ядро"), logs::category::core),
};

const QList<combo_item> frame_rate_items{
    {QStringLiteral("1 кадр/сек."), QVariant(1), QString()},
    {QStringLiteral("5 кадров/сек."), QVariant(5), QString()},
    {QStringLiteral("10 кадров/сек."), QVariant(10), QString()},
    {QStringLiteral("15 кадров/сек."), QVariant(15), QString()},
    {QStringLiteral("20 кадров/сек."), QVariant(20), QString()},
    {QStringLiteral("25 кадров/сек."), QVariant(25), QString()},
    {QStringLiteral("30 кадров/сек."), QVariant(30), QString()},
};

const QList<combo_item> screen_grid_items{
    {QStringLiteral("1 камера"), QVariant(QSize(1, 1)), QStringLiteral(":svg/cam_view/grid1.svg")},
    {QStringLiteral("2×2"), QVariant(QSize(2, 2)), QStringLiteral(":svg/cam_view/grid2.svg")},
    {QStringLiteral("3×2"), QVariant(QSize(3, 2)), QStringLiteral(":svg/cam_view/grid3_2.svg")},
    {QStringLiteral("3×3"), QVariant(QSize(3, 3)), QStringLiteral(":svg/cam_view/grid3.svg")},
    {QStringLiteral("4×4"), QVariant(QSize(4, 4)), QStringLiteral(":svg/cam_view/grid4.svg")},
    {QStringLiteral("5×5"), QVariant(QSize(5, 5)), QStringLiteral(":svg/cam_view/grid5.svg")},
    {QStringLiteral("6×6"), QVariant(QSize(6, 6)), QStringLiteral(":svg/cam_view/grid6.svg")},
};

} // namespace utils

namespace utils {

const QList<combo_item>& small_grid_choices = grid_side_items;
const QList<combo_item>& duration_choices = duration_items;
const QList<combo_item>& long_duration_choices = duration_hour_items;
const QList<combo_item>& frame_rate_choices = frame_rate_items;
const QList<combo_item>& grid_choices = screen_grid_items;

} // namespace utils

namespace logs {

const QList<utils::combo_item>& level_choices = utils::journal_level_items;
const QList<utils::combo_item>& category_choices = utils::journal_category_items;

} // namespace logs

const QList<double> timeline_scale_steps{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
