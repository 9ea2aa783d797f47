// Why the user settings file could not be written, as the boxes that tell it say it.
#pragma once

#include "settings/manager.h"

#include <QtCore/QString>

namespace settings::ui {

// The reason after "Не удалось сохранить настройки в файл "…": " ("ошибка записи
// (<the system's words>)", ...).
QString store_failure_text(const settings::manager::user_file_failure& failure);

} // namespace settings::ui
