// Adding, editing and deleting archive bookmarks: each operation asks the user,
// calls the camera's server, tells the event store what changed so that timelines
// and journals refresh, and reports every failure in a message box and a journal
// record (category "Core", source "UI"). All of them are modal and run on the GUI
// thread; server calls run a nested event loop, during which parent may go away
// (later boxes then have no parent).
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

class QWidget;

namespace db::events {
struct ident;
}

namespace archive {

struct bookmark_edit_result {
    bool ok = false; // the server took the new comment
    QString comment; // the comment saved; empty when not ok
};

// Offers a new bookmark of camera at time in a window of its own; saves it on the
// camera's server and has the camera's events around time read again.
void add_bookmark_dialog(const common::camera::ident& camera, const QDateTime& time, QWidget* parent);
// Asks, then deletes; true only when confirmed and deleted on the server.
bool delete_bookmark_dialog(const db::events::ident& id, QWidget* parent);
// Fetches the bookmark, checks that the user may change it (account administrator
// or its author), and saves the comment the user enters.
bookmark_edit_result edit_bookmark_dialog(const db::events::ident& id, QWidget* parent);

} // namespace archive
