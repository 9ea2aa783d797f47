#include "settings_ui/pages/rule_pairs.h"

#include "events/camera_events_model.h"

namespace settings::pages {

QList<rule_pair> tree_pairs(const models::camera_events& model)
{
    QList<rule_pair> pairs;
    for (int s = 0; s < model.rowCount(); ++s) {
        const QModelIndex subject_index = model.index(s, 0);
        const auto subject_row = model.data(subject_index, models::camera_events::record_role)
                                     .value<models::camera_events::record_ptr>();
        if (!subject_row)
            continue;
        for (int c = 0; c < model.rowCount(subject_index); ++c) {
            const auto camera_row = model.data(model.index(c, 0, subject_index), models::camera_events::record_role)
                                        .value<models::camera_events::record_ptr>();
            if (camera_row)
                pairs.append({int(subject_row->data.toUInt()), camera_row->data.value<common::camera::ident>()});
        }
    }
    return pairs;
}

bool holds(const QList<rule_pair>& pairs, int subject, const common::camera::ident& camera)
{
    for (const rule_pair& p : pairs) {
        if (p.subject == subject && p.camera == camera)
            return true;
    }
    return false;
}

} // namespace settings::pages
