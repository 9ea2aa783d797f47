// What the side-navigation tests share: a main server signed in as an account
// administrator or not, settings of the tests' own, records and a text dump of a tree.
#pragma once

#include "sidenav/sidenav_model.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <memory>

namespace settings {
class manager;
}

namespace sidenavtest {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;
using record = sidenav_model::record;
using record_list = sidenav_model::record_list;

// One test server; the registry's main server is signed in to it as "admin" (an
// account administrator) or "op" (not one) of tests/data/users.json.
class main_server
{
public:
    bool start();
    // Signs in again only when the other user is signed in.
    bool sign_in(bool admin);
    QString error() const { return m_error; }

private:
    testsupport::temp_dir m_data;
    testsupport::test_server m_server;
    int m_admin = -1; // -1: nobody signed in
    QString m_error;
};

// A loaded settings manager over a folder of its own: the application setting
// monitoring_hidden and the debug setting extended_debug as given.
// Sets every member named key, at any depth, to value.
void set_everywhere(QJsonObject& object, const QString& key, const QJsonValue& value);
std::unique_ptr<settings::manager> make_settings(const testsupport::temp_dir& dir, bool monitoring_hidden,
                                                 bool extended_debug);

record make(node_tag type, quint32 id, const QString& name, const QVariant& data = QVariant(),
            const record_list& children = {});
record camera(quint32 tag_id, const QString& server, uint number, const QString& name);

// The tree below the parent, one line per node: indentation, "type:id name".
QStringList tree_text(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(), int level = 0);
// The names of the parent's children, in row order.
QStringList child_names(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex());
// The index of the first row (depth first) holding the name; invalid when none does.
QModelIndex find_name(const QAbstractItemModel& model, const QString& name, const QModelIndex& parent = QModelIndex());

} // namespace sidenavtest
