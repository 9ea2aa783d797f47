// Ids of journal records, as the journal viewer asks for their details.
#pragma once

#include <QtCore/QList>

namespace logs {

// Registered as a meta-type ("logs::record_id_list") by the views that signal it.
using record_id_list = QList<qulonglong>;

} // namespace logs
