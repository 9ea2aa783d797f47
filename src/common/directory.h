// A folder of the tree of saved views.
#pragma once

#include "common/element.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QJsonArray;

namespace common {

class directory : public element
{
public:
    directory();

    // "name" and the "childs" array; children of unknown kinds are skipped.
    void read(const QJsonObject& object) override;
    // {"childs": […], "name": …, "type": 1}
    QJsonObject write() const override;
    // Appends the nodes of the array. Without "version" (or 0 and 1) a child's "type"
    // is a number (1 directory, 2 view), from version 2 on a text ("directory",
    // "view"). Any other child is skipped; an unknown text writes a warning.
    void read_children(const QJsonArray& array);

    QList<element_ptr> children;
    QString name;
};

} // namespace common
