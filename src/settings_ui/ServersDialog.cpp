#include "settings_ui/ServersDialog.h"

#include "api/client.h"
#include "api/user_info.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "settings_ui/VAccountSelectionWidget.h"
#include "settings_ui/VServerEdit.h"
#include "widgets/VWebBrowserDialog.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QDebug>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <memory>

namespace {

const QColor main_server_color(QStringLiteral("#0795df"));

QPushButton* push_button(QWidget* parent, const QString& name, const QString& text, const QString& accessible)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    return button;
}

QString row_text(const db::server* server)
{
    const api::client* client = server->api();
    const QString login = client ? client->getLogin() : QString();
    // With its scheme: whether the session is encrypted stays in sight.
    const QString host = client ? client->getServerAddress(true) : QString();
    if (!server->name().isEmpty())
        return QStringLiteral("%1 (%2@%3)").arg(server->name(), login, host);
    return QStringLiteral("%1 (%2)").arg(login, host);
}

QString percent_encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

ServersDialog::ServersDialog(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ServersDialog"));
    build_form();
    editor = new VServerEdit(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    reload(false);

    accounts_menu = new QMenu(add_btn);
    accounts_menu->setObjectName(QStringLiteral("accounts_menu"));
    account_selection = new VAccountSelectionWidget(settings::manager::instance()->stored_accounts(QString()),
                                                    accounts_menu);
    auto* action = new QWidgetAction(accounts_menu);
    action->setDefaultWidget(account_selection);
    accounts_menu->addAction(action);
    add_btn->setMenu(accounts_menu);

    connect(accounts_menu, &QMenu::aboutToShow, this, [this] {
        QTimer::singleShot(0, account_selection, [this] {
            if (auto* input = account_selection->findChild<QLineEdit*>()) {
                input->setFocus(Qt::OtherFocusReason);
                input->selectAll();
            }
        });
    });
    connect(account_selection, &VAccountSelectionWidget::account_selected, this,
            [this](const settings::account& account) {
                accounts_menu->close();
                if (editor->add(account))
                    reload(true);
            });
}

void ServersDialog::build_form()
{
    setWindowTitle(tr("Дополнительные серверы"));
    resize(600, 380);
    setMinimumSize(600, 380);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    add_btn = new QToolButton(this);
    add_btn->setObjectName(QStringLiteral("add_btn"));
    add_btn->setText(tr("Добавить"));
    add_btn->setAccessibleName(tr("Добавить сервер"));
    add_btn->setPopupMode(QToolButton::MenuButtonPopup);
    add_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    edit_btn = push_button(this, QStringLiteral("edit_btn"), tr("Изменить"), tr("Изменить сервер"));
    delete_btn = push_button(this, QStringLiteral("delete_btn"), tr("Удалить"), tr("Удалить сервер"));
    setup_btn = push_button(this, QStringLiteral("setup_btn"), tr("Настроить"), tr("Настройка сервера"));
    close_btn = push_button(this, QStringLiteral("close_btn"), tr("Закрыть"), tr("Закрыть"));

    auto* buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("verticalLayout"));
    buttons->setSpacing(8);
    buttons->addWidget(add_btn);
    buttons->addWidget(edit_btn);
    buttons->addWidget(delete_btn);
    buttons->addWidget(setup_btn);
    buttons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttons->addWidget(close_btn);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(8);
    row->addWidget(list, 1);
    row->addLayout(buttons);

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(8, 8, 8, 8);
    main->addLayout(row, 1);

    QMetaObject::connectSlotsByName(this);
}

void ServersDialog::reload(bool select_last)
{
    const QListWidgetItem* current = list->currentItem();
    const QString remembered = current ? current->data(Qt::UserRole).toString() : QString();
    list->clear();
    const QList<db::server*> servers = db::servers::instance()->list();
    int selected = 0;
    for (int i = 0; i < servers.size(); ++i) {
        const db::server* server = servers.at(i);
        auto* item = new QListWidgetItem(row_text(server), list);
        item->setData(Qt::UserRole, server->ident());
        if (const api::client* client = server->api())
            item->setToolTip(LoginDialog::scheme_text(client->getServerAddress(true).section(QStringLiteral("://"), 0, 0)));
        if (i == 0)
            item->setForeground(main_server_color);
        if (server->ident() == remembered)
            selected = i;
    }
    if (servers.isEmpty())
        return;
    list->setCurrentRow(select_last ? list->count() - 1 : selected);
}

void ServersDialog::on_add_btn_clicked()
{
    if (editor->add(settings::account()))
        reload(true);
}

void ServersDialog::on_edit_btn_clicked()
{
    const QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    const QString ident = item->data(Qt::UserRole).toString();
    const db::server* server = db::servers::instance()->find(ident);
    if (!server)
        return;
    // The saved entry of this very server: the registry skips saved entries that do
    // not connect, so rows and entries do not pair by position.
    settings::account account;
    bool account_editable = false;
    if (list->row(item) != 0 && !ident.isEmpty()) {
        const settings::user_settings saved = settings::manager::instance()->user_settings();
        for (const settings::server& entry : saved.servers) {
            if (entry.guid == ident) {
                account = entry.account;
                account_editable = true;
                break;
            }
        }
    }
    if (editor->edit(ident, server->name(), account, account_editable))
        reload(false);
}

void ServersDialog::on_delete_btn_clicked()
{
    const QSignalBlocker blocker(sender());
    const QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    const QString ident = item->data(Qt::UserRole).toString();
    const db::server* server = db::servers::instance()->find(ident);
    if (!server || !server->api())
        return;
    const QMessageBox::StandardButton answer = widgets::dialog_runners::run_message(
        this, QMessageBox::Question, tr("Удаление"),
        tr("Удалить сервер %1?").arg(server->api()->getServerAddress(false)), QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    db::servers::instance()->remove(ident);
    reload(false);
}

void ServersDialog::on_setup_btn_clicked()
{
    const int row = list->currentRow();
    const QList<db::server*> servers = db::servers::instance()->list();
    if (row < 0 || row >= servers.size())
        return;
    open_server_setup(servers.at(row), this);
}

void ServersDialog::on_close_btn_clicked()
{
    reject();
}

void ServersDialog::on_list_currentRowChanged(int row)
{
    delete_btn->setEnabled(row != 0);
}

void ServersDialog::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        account_selection->set_accounts(settings::manager::instance()->stored_accounts(QString()));
    QDialog::showEvent(event);
}

void ServersDialog::open_server_setup(db::server* server, QWidget* parent)
{
    const api::client* client = server ? server->api() : nullptr;
    if (!client)
        return;
    auto browser = std::make_unique<VWebBrowserDialog>(parent);
    browser->setMinimumSize(320, 240);
    browser->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    const QString settings_page = client->getUserInfo().server_settings_url;
    const QString return_url = settings_page.isEmpty() ? client->DefaultPortalURL() : settings_page;
    const QString page = QStringLiteral("%1/login?t=%2")
                             .arg(client->getServerAddress(true), QString::number(server->server_time().toSecsSinceEpoch()));
    // Every value is encoded, so that "&", "=", "+" or "%" in the password post as
    // typed; the password never reaches the log.
    const QString form = QStringLiteral("User[Login]=%1&User[Password]=%2&returnUrl=%3")
                             .arg(percent_encoded(client->getLogin()), percent_encoded(client->getPassword()),
                                  percent_encoded(return_url));
    qDebug().noquote() << "Server setup page:" << page;
    browser->openPage(tr("Настройка сервера"), QUrl(page), true, form);
}
