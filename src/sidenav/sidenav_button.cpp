#include "sidenav/sidenav_button.h"

#include "core/utils/accessibility.h"

#include <QtCore/QDebug>
#include <QtGui/QIcon>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolButton>

// Outside any namespace, as the resource's initialiser is declared there.
static void init_button_icons()
{
    Q_INIT_RESOURCE(svg);
}

namespace delegates {

sidenav_button::sidenav_button(QObject* parent)
    : sidenav(parent)
{
    init_button_icons();
}

sidenav_button::button_look sidenav_button::look(VSideNav::btn_type type)
{
    const QString add = QStringLiteral(":svg/sidenav/buttons/add.svg");
    const QString edit = QStringLiteral(":svg/sidenav/buttons/edit.svg");
    const QString settings = QStringLiteral(":svg/sidenav/buttons/settings.svg");
    switch (type) {
    case VSideNav::add_alarm_monitor:
        return {QStringLiteral("Добавить тревожный экран"), QStringLiteral("sidenav_add_alarm_monitor"), add};
    case VSideNav::add_map:
        return {QStringLiteral("Добавить карту или группу"), QStringLiteral("sidenav_add_map"), add};
    case VSideNav::add_view:
        return {QStringLiteral("Добавить вид или группу"), QStringLiteral("sidenav_add_view"), add};
    case VSideNav::edit_alarm_monitor:
        return {QStringLiteral("Настроить тревожный экран"), QStringLiteral("sidenav_edit_alarm_monitor"), edit};
    case VSideNav::edit_view:
        return {QStringLiteral("Настроить вид"), QStringLiteral("sidenav_edit_view"), edit};
    case VSideNav::manage_servers:
        return {QStringLiteral("Управление серверами"), QStringLiteral("sidenav_manage_servers"), settings};
    case VSideNav::server_setup:
        return {QStringLiteral("Настроить сервер"), QStringLiteral("sidenav_server_setup"), settings};
    case VSideNav::views_setup:
        return {QStringLiteral("Настройка видов"), QStringLiteral("sidenav_views_setup"), edit};
    default:
        return {};
    }
}

QWidget* sidenav_button::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto tag = source_index(index).data(sidenav_model::tag_role).value<sidenav_model::tag_compound>();
    const VSideNav::btn_type type = button_type(index);
    if (type == VSideNav::none)
        return nullptr;
    auto* tool = new QToolButton(parent);
    tool->setIconSize(QSize(icon_size, icon_size));
    tool->setProperty("btn", true);
    tool->setProperty("tag", QVariant::fromValue(tag));
    tool->setProperty("type", QVariant::fromValue(type));
    connect(tool, &QToolButton::clicked, this, &sidenav_button::btn_clicked);
    const button_look shown = look(type);
    if (shown.object_name.isEmpty()) {
        tool->deleteLater();
        qDebug() << "Unhandled button type:" << int(type);
        return nullptr;
    }
    tool->setToolTip(shown.tooltip);
    utils::accessibility::set_identity(tool, shown.object_name, shown.tooltip, QString());
    tool->setIcon(QIcon(shown.icon));
    return tool;
}

void sidenav_button::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* tool = qobject_cast<QToolButton*>(editor))
        tool->setText(index.data(Qt::DisplayRole).toString());
}

void sidenav_button::btn_clicked()
{
    QObject* from = sender();
    if (!from)
        return;
    emit button(from->property("tag").value<sidenav_model::tag_compound>(),
                from->property("type").value<VSideNav::btn_type>());
}

void sidenav_button::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool current = source_index(index).data(sidenav_model::current_role).toBool();
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    QWidget* standing = view ? view->indexWidget(index) : nullptr;
    const auto standing_type = standing ? standing->property("type").value<VSideNav::btn_type>() : VSideNav::none;
    const VSideNav::btn_type type = button_type(index);
    if (type != VSideNav::none) {
        // The button follows a changed type (the views edit mode switched).
        if (view && standing && standing_type != type && view->isPersistentEditorOpen(index)) {
            view->closePersistentEditor(index);
            view->openPersistentEditor(index);
        }
        paint_panel(painter, option, index, current, option.rect);
        paint_separator(painter, option, index);
        if (view)
            view->openPersistentEditor(index);
        return;
    }
    paint_separator(painter, option, index);
    if (view && view->isPersistentEditorOpen(index))
        view->closePersistentEditor(index);
}

} // namespace delegates
