// What a menu offers, for tests that read menus back: its entries' texts ("-" for a
// separator) and the action with a given text.
#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

namespace testsupport {

inline QStringList menu_texts(const QMenu* menu)
{
    QStringList list;
    for (const QAction* action : menu->actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// The first action with exactly that text; null when none.
inline QAction* menu_action(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace testsupport
