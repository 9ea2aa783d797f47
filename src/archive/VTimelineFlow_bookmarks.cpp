// VTimelineFlow: the scale's menus and the archive bookmarks' buttons.
#include "archive/VTimelineFlow.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"
#include "db/events/event.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QDebug>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace {

const char* const event_id_key = "event_id";
const char* const timestamp_key = "timestamp";
const char* const group_key = "bookmark_group";
const char* const journal_key = "journal_requested";

// Bookmarks whose x lies this close to a group's last member join the group.
constexpr int group_distance_px = 30;
// Entries of a group menu; a longer group also offers the journal.
constexpr int group_menu_entries = 10;
constexpr int group_comment_chars = 60;
constexpr int tool_tip_comment_chars = 120;

const QString bookmark_colour = QStringLiteral("#ffa500");
const QString tool_tip_sheet = QStringLiteral(
    "QToolTip { background-color: #141517; color: white; border: none; border-radius: 4px; padding: 2px; }");

// The bookmark icon, made once per process.
const QIcon& bookmark_icon()
{
    static const QIcon icon
        = utils::tint_icon(QIcon(QStringLiteral(":/svg/bookmark.svg")), QColor(bookmark_colour), QSize(24, 24));
    return icon;
}

} // namespace

void VTimelineFlow::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint p = viewport()->mapFromGlobal(event->globalPos());
    if (QGraphicsProxyWidget* proxy = proxy_at(p)) {
        if (auto* button = qobject_cast<QToolButton*>(proxy->widget())) {
            const QVariant id = button->property(event_id_key);
            const QVariant timestamp = button->property(timestamp_key);
            if (id.isValid() && timestamp.isValid())
                show_bookmark_menu(event->globalPos(), id.toULongLong(), timestamp.toDateTime());
            else
                QGraphicsView::contextMenuEvent(event); // a group: no menu of its own
            return;
        }
    }
    const QDateTime t = time_at(p.x());
    if (!cam.is_valid())
        return;
    auto* menu = new QMenu(this);
    menu_commands commands;
    const db::server* server = db::servers::instance()->find(cam.server);
    if (server && server->api()->getUserInfo().bookmarks_enabled) {
        QAction* add = menu->addAction(QStringLiteral("Поставить закладку"));
        add->setData(1);
        const common::camera::ident camera = cam;
        commands.append({add, [this, camera, t] {
                             emit bookmark_action(widgets::timeline::bookmark_action_type::add, camera, t, 0);
                         }});
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    exec_menu(menu, event->globalPos(), commands);
}

void VTimelineFlow::exec_menu(QMenu* menu, const QPoint& global, const menu_commands& commands)
{
    const QPointer<VTimelineFlow> alive(this);
    const QPointer<QMenu> open(menu);
    int chosen = -1;
    for (int i = 0; i < commands.size(); ++i)
        connect(commands.at(i).first, &QAction::triggered, menu, [&chosen, i] { chosen = i; });
    menu->exec(global);
    if (!alive)
        return; // the flow went away while its menu was open
    delete open.data();
    // After the menu is gone, so that a receiver may open windows of its own.
    if (chosen >= 0)
        commands.at(chosen).second();
}

bool VTimelineFlow::may_change_bookmark(uint64_t event_id) const
{
    const db::server* server = db::servers::instance()->find(cam.server);
    if (!server || !events)
        return false;
    const QJsonObject event = events->value(event_id);
    const int author = event.value(QStringLiteral("UserID")).toInt();
    return server->api()->getUserInfo().account_admin || (author != 0 && author == server->api()->getUserID());
}

void VTimelineFlow::show_bookmark_menu(const QPoint& global, uint64_t event_id, const QDateTime& timestamp)
{
    using type = widgets::timeline::bookmark_action_type;
    const bool allowed = may_change_bookmark(event_id);
    auto* menu = new QMenu(this);
    menu_commands commands;
    const common::camera::ident camera = cam;
    const auto entry = [&](const QString& text, type kind) {
        commands.append({menu->addAction(text), [this, kind, camera, timestamp, event_id] {
                             emit bookmark_action(kind, camera, timestamp, event_id);
                         }});
    };
    entry(QStringLiteral("Открыть в архиве"), type::open);
    if (allowed) {
        entry(QStringLiteral("Изменить комментарий"), type::edit);
        entry(QStringLiteral("Удалить закладку"), type::remove);
    }
    entry(QStringLiteral("Скачать архив"), type::download);
    exec_menu(menu, global, commands);
}

void VTimelineFlow::show_group_menu(const QPoint& global, const bookmark_group_list& group)
{
    if (group.isEmpty())
        return;
    using type = widgets::timeline::bookmark_action_type;
    const common::camera::ident camera = cam;
    auto* menu = new QMenu(this);
    menu_commands commands;
    const int first = std::max(0, int(group.size()) - group_menu_entries);
    for (int i = first; i < group.size(); ++i) {
        const quint64 id = group.at(i).first;
        const QDateTime t = group.at(i).second;
        QString text = t.toString(QStringLiteral("hh:mm:ss"));
        const QString comment = events ? events->value(id).value(QStringLiteral("Message2")).toString() : QString();
        if (!comment.isEmpty()) {
            text += QStringLiteral(" · ")
                + (comment.size() > group_comment_chars ? comment.left(group_comment_chars) + QStringLiteral("…")
                                                        : comment);
        }
        QAction* action = menu->addAction(text);
        action->setProperty(event_id_key, QVariant::fromValue<quint64>(id));
        action->setProperty(timestamp_key, t);
        commands.append({action, [this, camera, id, t] {
                             qDebug().noquote() << "VTimelineFlow: bookmark from group clicked, opening"
                                                << utils::date_time_text(t, false, false);
                             emit bookmark_action(type::open, camera, t, id);
                         }});
    }
    if (first > 0) {
        menu->addSeparator();
        QAction* journal = menu->addAction(QStringLiteral("Перейти в журнал…"));
        journal->setProperty(journal_key, true);
        const QDateTime last = group.last().second;
        commands.append({journal, [this, camera, last] {
                             qDebug().noquote() << "VTimelineFlow: bookmark group journal requested"
                                                << utils::date_time_text(last, false, false);
                             emit bookmark_action(type::journal, camera, last, 0);
                         }});
    }
    exec_menu(menu, global, commands);
}

// --- Bookmark buttons ---

void VTimelineFlow::open_bookmark(QToolButton* button)
{
    bool ok = false;
    quint64 id = button->property(event_id_key).toULongLong(&ok);
    if (!ok)
        id = 0;
    const QDateTime timestamp = button->property(timestamp_key).toDateTime();
    qDebug().noquote() << "VTimelineFlow: archive bookmark button clicked, opening"
                       << utils::date_time_text(timestamp, false, false);
    emit bookmark_action(widgets::timeline::bookmark_action_type::open, cam, timestamp, id);
}

QGraphicsProxyWidget* VTimelineFlow::make_single_button(uint64_t event_id, const QDateTime& t)
{
    auto* button = new QToolButton;
    button->setIcon(bookmark_icon());
    button->setIconSize(QSize(24, 24));
    button->setProperty(event_id_key, QVariant::fromValue<quint64>(event_id));
    button->setProperty(timestamp_key, t);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 2px;"
                                         " qproperty-iconSize: 24px 24px; max-width: 24px; max-height: 24px;"
                                         " padding: 0px; }"
                                         " QToolButton:hover { background: #333537; } ")
                          + tool_tip_sheet);
    QGraphicsProxyWidget* proxy = scene_->addWidget(button);
    proxy->setZValue(1);
    connect(button, &QToolButton::clicked, this, [this, button] { open_bookmark(button); });
    return proxy;
}

QGraphicsProxyWidget* VTimelineFlow::make_group_button(const bookmark_group_list& group)
{
    auto* button = new QToolButton;
    button->setText(QString::number(group.size()));
    button->setProperty(group_key, QVariant::fromValue(group));
    button->setAttribute(Qt::WA_NoSystemBackground);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setAutoFillBackground(false);
    button->setFixedSize(24, 24);
    const QColor colour(bookmark_colour);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: #0F131C; font-size: 11px;"
                                         " font-weight: bold; min-width: 24px; max-width: 24px; min-height: 24px;"
                                         " max-height: 24px; border-radius: 4px; border: none; padding: 0px; }"
                                         " QToolButton:hover { background: %2; } ")
                              .arg(colour.name(), colour.lighter(110).name())
                          + tool_tip_sheet);
    button->setToolTip(QStringLiteral("%1 закладок").arg(group.size()));
    QGraphicsProxyWidget* proxy = scene_->addWidget(button);
    proxy->setZValue(1);
    connect(button, &QToolButton::clicked, this, [this, button] {
        show_group_menu(button->mapToGlobal(QPoint(0, button->height())),
                        button->property(group_key).value<bookmark_group_list>());
    });
    return proxy;
}

void VTimelineFlow::draw_bookmarks()
{
    bookmark_icon();
    // A button may be the one whose click led here: it leaves the scene now and is
    // deleted once control is back in the event loop.
    const auto drop = [this](QGraphicsProxyWidget* proxy) {
        scene_->removeItem(proxy);
        proxy->deleteLater();
    };
    if (!events) {
        for (QGraphicsProxyWidget* proxy : qAsConst(buttons))
            drop(proxy);
        buttons.clear();
        return;
    }
    struct mark {
        quint64 id;
        QDateTime t;
        QString text;
        int x;
    };
    QList<mark> marks;
    for (const QJsonObject& event : qAsConst(*events)) {
        if (event.value(QStringLiteral("EventSubjectID")).toInt() != 215)
            continue;
        const QDateTime t = map_time(qint64(event.value(QStringLiteral("Time")).toDouble()));
        if (!t.isValid() || !(left.secsTo(t) > 0 && t.secsTo(right) > 0))
            continue;
        marks.append({db::events::event_number(event.value(QStringLiteral("ID"))), t,
                      event.value(QStringLiteral("Message2")).toString(), x_of(t)});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const mark& a, const mark& b) { return a.x < b.x; });

    QList<QList<mark>> groups;
    for (const mark& m : qAsConst(marks)) {
        auto joined = std::find_if(groups.begin(), groups.end(), [&](const QList<mark>& g) {
            return std::abs(g.last().x - m.x) <= group_distance_px;
        });
        if (joined != groups.end())
            joined->append(m);
        else
            groups.append({m});
    }

    const int y = compact ? 0 : 4;
    QMap<QString, QGraphicsProxyWidget*> fresh;
    for (const QList<mark>& g : qAsConst(groups)) {
        if (g.size() == 1) {
            const mark& m = g.first();
            const QString key = QStringLiteral("e%1").arg(m.id);
            QGraphicsProxyWidget* proxy = buttons.take(key);
            if (!proxy)
                proxy = make_single_button(m.id, m.t);
            QWidget* button = proxy->widget();
            const QString tip = m.t.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" · ")
                + m.text.left(tool_tip_comment_chars);
            if (button->toolTip() != tip)
                button->setToolTip(tip);
            if (button->property(timestamp_key).toDateTime() != m.t)
                button->setProperty(timestamp_key, m.t);
            proxy->setPos(m.x, y);
            fresh.insert(key, proxy);
            continue;
        }
        QString key = QStringLiteral("g");
        bookmark_group_list members;
        qint64 sum = 0;
        for (const mark& m : g) {
            key += QStringLiteral("%1@%2,").arg(m.id).arg(m.t.toSecsSinceEpoch());
            members.append({m.id, m.t});
            sum += m.x;
        }
        QGraphicsProxyWidget* proxy = buttons.take(key);
        if (!proxy)
            proxy = make_group_button(members);
        proxy->setPos(int(sum / g.size()) - 12, y);
        fresh.insert(key, proxy);
    }
    for (QGraphicsProxyWidget* proxy : qAsConst(buttons))
        drop(proxy);
    buttons = fresh;
}
