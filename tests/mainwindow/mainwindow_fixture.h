// What the main window's tests share: the window's journal texts and an empty
// server registry.
#pragma once

#include "core/logs/record.h"

#include <QtCore/QStringList>

namespace mainwindowtest {

// The texts of the "Core" records of the level written since the mark.
QStringList journal_texts(qint64 since, logs::message_level level);
// Removes every server of the registry, the main server last.
void clear_registry();

} // namespace mainwindowtest
