// Small helpers shared by the tree model's source files; not part of its interface.
#pragma once

#include "sidenav/sidenav_model.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace sidenav_model_helpers {

inline int type_number(const sidenav_model::tag_compound& tag)
{
    return static_cast<int>(tag.type);
}

inline bool in(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

[[noreturn]] inline void fail(const QString& message)
{
    throw std::invalid_argument(message.toUtf8().toStdString());
}

// Adds the node and everything below it to the tag index.
inline void index_subtree(sidenav_model::tag_index& tags, sidenav_model::node* n)
{
    tags.insert(n->tag, n);
    for (sidenav_model::node* c : n->children)
        index_subtree(tags, c);
}

// Copies the groups of input below out, each level after the first opened by an
// entry for the group itself ("В эту группу").
inline void fill_group_tree(sidenav_model::record& out, const sidenav_model::record_list& input, int level)
{
    bool first = true;
    for (const sidenav_model::record& c : input) {
        if (!c.tag.is_group())
            continue;
        if (level > 0 && first)
            out.children.append(sidenav_model::record{out.tag, QStringLiteral("В эту группу"), QIcon(), QVariant(), {}});
        first = false;
        sidenav_model::record copy{c.tag, c.name, c.icon, c.data, {}};
        fill_group_tree(copy, c.children, level + 1);
        out.children.append(copy);
    }
}

} // namespace sidenav_model_helpers
