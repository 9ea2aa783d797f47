#include "settings_ui/store_failure_text.h"

namespace settings::ui {

QString store_failure_text(const settings::manager::user_file_failure& failure)
{
    using kind = settings::manager::user_file_failure::kind;
    switch (failure.what) {
    case kind::newer_format:
        return QStringLiteral("файл записан более новой версией программы");
    case kind::too_large:
        return QStringLiteral("настройки больше, чем может вместить файл");
    case kind::not_moved_aside:
        return QStringLiteral("на месте файла лежит непригодный файл, и его не удалось переместить");
    case kind::not_written:
        return failure.detail.isEmpty() ? QStringLiteral("ошибка записи")
                                        : QStringLiteral("ошибка записи (%1)").arg(failure.detail);
    case kind::views_limit:
        return QStringLiteral("виды содержат больше ячеек, чем может вместить файл");
    case kind::not_stored:
        return QStringLiteral("для этой учётной записи нет сохранённых настроек");
    case kind::none:
        break;
    }
    return QStringLiteral("неизвестная ошибка");
}

} // namespace settings::ui
