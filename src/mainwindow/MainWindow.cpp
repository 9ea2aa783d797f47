#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "app/logs/journal.h"
#include "app/utils/clock.h"
#include "app/utils/constants.h"
#include "db/servers.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>

// The resource library is static: its images are registered before first use.
static void init_images()
{
    Q_INIT_RESOURCE(images);
}

namespace {

std::function<void(QWidget*)> feedback_runner;

void log_info(const QString& function, const QString& message)
{
    logs::journal::instance()->info(logs::category::core, QStringLiteral("MainWindow"), function, message,
                                    logs::flag::merge);
}

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , status(new QLabel(this))
    , tray_icon(new QSystemTrayIcon(this))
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

    init_images();
    tray_icon->setObjectName(QStringLiteral("tray_icon"));
    start_screen_recorder();
}

MainWindow::~MainWindow()
{
    screen_recorder::stop();
}

void MainWindow::set_clock(utils::clock* c)
{
    clock = c;
}

void MainWindow::set_feedback_runner(std::function<void(QWidget*)> run)
{
    feedback_runner = std::move(run);
}

void MainWindow::start_screen_recorder()
{
    const settings::user_settings user = settings::manager::instance()->user_settings();
    if (!user.logging.screen_record_enable)
        return;
    QList<int> cameras;
    QJsonArray targets;
    if (const db::server* main_server = db::servers::instance()->find(QString())) {
        cameras = main_server->screen_record_cameras();
        targets = main_server->api()->getUploadCameraStreamers();
    }
    qDebug() << "ScreenRecordCameras:" << cameras;
    qDebug() << "UploadCameraStreamers:" << targets;
    screen_recorder::start(targets, user.logging.screen_record_camera_id, user.logging.screen_record_fps, this);
}

void MainWindow::on_screen_recorder_started()
{
    log_info(QStringLiteral("on_screen_recorder_started"), QStringLiteral("Screen recorder started"));
    tray_icon->setIcon(QIcon(QStringLiteral(":images/screen_record.svg")));
    tray_icon->setToolTip(QCoreApplication::applicationName() + QStringLiteral(". Идет запись экрана"));
    tray_icon->show();
}

void MainWindow::on_screen_recorder_stopped()
{
    log_info(QStringLiteral("on_screen_recorder_stopped"), QStringLiteral("Screen recorder stopped"));
    tray_icon->hide();
}

void MainWindow::on_screen_recorder_error(QString error_message)
{
    screen_recorder::stop();
    if (error_message == QLatin1String("reconnect")) {
        start_screen_recorder();
        return;
    }

    settings::manager* manager = settings::manager::instance();
    settings::user_settings user = manager->user_settings();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QStringLiteral("Произошла ошибка во время записи экрана."), QMessageBox::NoButton, this);
    QPushButton* retry = box.addButton(tr("Попробовать\nещё раз"), QMessageBox::ActionRole);
    QPushButton* report = box.addButton(tr("Сообщить\nо проблеме"), QMessageBox::ActionRole);
    box.addButton(tr("Закрыть"), QMessageBox::RejectRole);

    // Left alone, the box presses its retry after the countdown.
    utils::clock* timer = utils::clock::or_system(clock);
    int counter = retry_countdown_from;
    std::function<void()> tick = [&] {
        if (counter <= 0) {
            retry->click();
            return;
        }
        retry->setText(tr("Попробовать\nещё раз (%1)").arg(counter));
        --counter;
        timer->single_shot(retry_countdown_ms, &box, tick);
    };
    timer->single_shot(retry_countdown_ms, &box, tick);
    box.exec();

    if (box.clickedButton() == report && feedback_runner)
        feedback_runner(this);
    if (box.clickedButton() == retry) {
        start_screen_recorder();
        return;
    }
    user.logging.screen_record_enable = false;
    manager->set_user_settings(manager->current_account(), user);
}

QString MainWindow::status_text() const
{
    return status->text();
}
