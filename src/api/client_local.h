// What the client's source files share: the journal they write to and the form
// text of a flag.
#pragma once

#include "core/logs/journal.h"

#include <QtCore/QString>

namespace api {

inline logs::journal* journal()
{
    return logs::journal::instance();
}

inline QString flag_text(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace api
