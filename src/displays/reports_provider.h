// The process-wide source of the reports that a display profile can put on a
// monitor: (name, address) pairs, handed in by the main window.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <functional>

namespace displays {

using report_list = QList<QPair<QString, QString>>;
using reports_provider = std::function<report_list()>;

// Replaces the source; an empty function leaves no reports. GUI thread.
void set_reports_provider(reports_provider provider);
// The reports of the present source; none without one.
report_list reports();

} // namespace displays
