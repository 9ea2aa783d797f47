// A node of the tree of saved views: a directory or a view.
#pragma once

#include <QtCore/QJsonObject>

#include <memory>

namespace common {

class element
{
public:
    enum kind : int {
        directory_kind = 1,
        view_kind = 2,
    };

    explicit element(int type);
    virtual ~element() = default;

    // Replaces the node's content from its JSON object.
    virtual void read(const QJsonObject& object) = 0;
    virtual QJsonObject write() const = 0;

    int type;
};

using element_ptr = std::shared_ptr<element>;

} // namespace common
