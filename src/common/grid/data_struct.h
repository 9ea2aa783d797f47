// Base of what a grid cell holds; its kind is the kind of the cell widget.
#pragma once

#include <QtCore/QString>

namespace common::grid {

class data_struct
{
public:
    enum kind : int {
        invalid = 0,
        map = 1,
        plan = 2,
        player = 3,
        quick_player = 4,
        zone_control = 5,
    };

    explicit data_struct(int type);
    virtual ~data_struct() = default;

    int type() const { return m_type; }

    // "map", "quick player", …; "unknown" for a number outside the kinds.
    static QString type_name(int type);

private:
    int m_type = invalid;
};

} // namespace common::grid
