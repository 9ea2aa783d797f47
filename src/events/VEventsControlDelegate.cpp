#include "events/VEventsControlDelegate.h"

#include "api/client.h"
#include "api/user_info.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/events_model.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolButton>

void VEventsControlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    delegates::table_background::paint(painter, option, index);
    if (auto* view = qobject_cast<QAbstractItemView*>(parent()))
        view->openPersistentEditor(index);
}

QWidget* VEventsControlDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.data(models::events::subject_role).toInt() != models::events::bookmark_subject)
        return nullptr;
    const QVariant record = index.data(models::events::ident_role);
    const auto ident = record.value<db::events::ident>();
    db::server* server = db::servers::instance()->find(ident);
    if (!server || !server->api())
        return nullptr;
    const api::user_info user = server->api()->getUserInfo();
    if (!user.bookmarks_enabled)
        return nullptr;
    const int author = index.data(models::events::author_role).toInt();
    if (!user.account_admin && (author == 0 || author != server->api()->getUserID()))
        return nullptr;
    auto* edit = new QToolButton(parent);
    edit->setIcon(QIcon(QStringLiteral(":svg/edit.svg")));
    edit->setProperty("record", record);
    connect(edit, &QToolButton::clicked, this, &VEventsControlDelegate::btn_clicked);
    return edit;
}

void VEventsControlDelegate::btn_clicked()
{
    auto* edit = qobject_cast<QToolButton*>(sender());
    if (!edit)
        return;
    const QVariant record = edit->property("record");
    // A value of another type gives the empty ident.
    emit button(record.canConvert<db::events::ident>() ? record.value<db::events::ident>() : db::events::ident());
}
