// What the settings pages' tests share: the application file beside the test's
// executable, a page's control by name, and a user settings record changed at
// one JSON path.
#pragma once

#include "settings/user_settings.h"

#include <QtCore/QJsonObject>
#include <QtCore/QModelIndex>
#include <QtCore/QStringList>
#include <QtCore/QJsonValue>
#include <QtWidgets/QWidget>

namespace pagestest {

// Writes the application file beside the executable (a folder of this test alone)
// with the object's keys over version 3 and a disabled update check, and loads the
// settings again; the current account stays.
bool load_app_file(const QJsonObject& keys = QJsonObject());

// A record read from the defaults with value at path ("common/watermark").
settings::user_settings record_with(const QString& path, const QJsonValue& value);

// The texts of a tree's rows, depth first, the children indented by two blanks.
QStringList tree_rows(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex(),
                      const QString& indent = QString());

template <typename Widget>
Widget* control(const QWidget& page, const char* name)
{
    return page.findChild<Widget*>(QString::fromLatin1(name));
}

// The named child, with a warning naming what is missing.
template <typename Widget>
Widget* control(const QWidget& page, const QString& name)
{
    Widget* found = page.findChild<Widget*>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// A password holding what a form or an address must escape.
inline const QString odd_password = QStringLiteral("p&ss w+rd%");

} // namespace pagestest
