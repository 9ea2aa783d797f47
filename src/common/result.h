// The outcome of a check one component hands to another: whether it passed and,
// when it did not, what the user is told.
#pragma once

#include <QtCore/QString>

namespace common {

struct result {
    bool success = false;
    // May be empty.
    QString message;
};

} // namespace common
