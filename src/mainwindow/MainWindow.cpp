#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "app/utils/constants.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtWidgets/QLabel>

MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , status(new QLabel(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(utils::product_name());
    status->setObjectName(QStringLiteral("status_label"));
    status->setAlignment(Qt::AlignCenter);
    status->setTextFormat(Qt::PlainText);

    const db::server* main_server = db::servers::instance()->find(QString());
    const settings::account account = settings::manager::instance()->current_account();
    if (main_server) {
        const QString login = account.is_empty() ? main_server->api()->getLogin() : account.login;
        status->setText(QStringLiteral("Сервер: %1\nПользователь: %2").arg(main_server->display_name(), login));
    } else {
        status->setText(QStringLiteral("Вход не выполнен"));
    }
    setCentralWidget(status);
    resize(1024, 700);
}

MainWindow::~MainWindow() = default;

QString MainWindow::status_text() const
{
    return status->text();
}
