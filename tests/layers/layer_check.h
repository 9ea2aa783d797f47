// Checks the includes of a source tree against its layer table (src/layers.txt):
// no file includes a file of a higher layer, and the units form no include cycle.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace layers {

// One line per fault, naming the file and line ("core/logs/journal.h:8: ...").
// A table that cannot be read, or a file that belongs to no unit, is a fault too.
QStringList check_tree(const QString& source_dir, const QString& table_path);

} // namespace layers
