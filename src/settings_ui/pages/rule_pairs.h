// The (subject, camera) pairs a rule tree has a camera row for, so that a page saves
// the stored rules of pairs the tree does not list (a camera of a server not signed
// in now, a subject not offered) along with the tree's own.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QList>

namespace models {
class camera_events;
}

namespace settings::pages {

struct rule_pair {
    int subject = 0;
    common::camera::ident camera;
};

QList<rule_pair> tree_pairs(const models::camera_events& model);
bool holds(const QList<rule_pair>& pairs, int subject, const common::camera::ident& camera);

// The tree's rules, then those of `stored` whose pair the tree has no row for, in
// stored order.
template <typename Rule>
QList<Rule> with_unlisted(const models::camera_events& model, QList<Rule> rules, const QList<Rule>& stored)
{
    const QList<rule_pair> shown = tree_pairs(model);
    for (const Rule& rule : stored) {
        if (!holds(shown, rule.subject, rule.camera))
            rules << rule;
    }
    return rules;
}

} // namespace settings::pages
