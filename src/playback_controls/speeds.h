// Speeds of the playback controls compare with Qt's fuzzy comparison.
#pragma once

#include <QtCore/QtGlobal>

namespace controls {

inline bool same_speed(double a, double b)
{
    return qFuzzyCompare(a, b);
}

} // namespace controls
