// Display options of a camera at the place that shows it.
#pragma once

#include "common/camera/angle.h"
#include "storage/entry_data_base.h"

#include <memory>

namespace common::camera {

class data : public storage::entry_data_base
{
public:
    data(bool light = true, bool show_analytics = false, bool ratio = false, angle rotation = angle::none);

    // Booleans keep their value when missing; a missing or non-integer rotation is 0.
    void read(const QJsonObject& object) override;
    // "light", "ratio", "rotation", "show_analytics".
    QJsonObject write() const override;
    // Adds the four keys to an existing object.
    void write_into(QJsonObject& object) const;
    std::shared_ptr<data> make_shared_copy() const;

    bool operator==(const data& other) const;
    bool operator!=(const data& other) const { return !(*this == other); }

    bool light = true;
    bool show_analytics = false;
    bool ratio = false;
    angle rotation = angle::none;
};

} // namespace common::camera
