// Recording of the desktop: starting the screen recorder by the user's settings, its
// tray icon, and the failure box with its retry countdown and problem report.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "core/utils/clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtGui/QIcon>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>

namespace {

std::function<void(QWidget*)> feedback_runner;

} // namespace

void MainWindow::set_clock(utils::clock* c)
{
    clock = utils::clock::or_system(c);
}

void MainWindow::set_feedback_runner(std::function<void(QWidget*)> run)
{
    feedback_runner = std::move(run);
}

void MainWindow::start_screen_recorder()
{
    const settings::user_settings user = settings_source->user_settings();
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
    info(QStringLiteral("on_screen_recorder_started"), QStringLiteral("Screen recorder started"));
    tray_icon->setIcon(QIcon(QStringLiteral(":images/screen_record.svg")));
    tray_icon->setToolTip(QCoreApplication::applicationName() + QStringLiteral(". Идет запись экрана"));
    tray_icon->show();
}

void MainWindow::on_screen_recorder_stopped()
{
    info(QStringLiteral("on_screen_recorder_stopped"), QStringLiteral("Screen recorder stopped"));
    tray_icon->hide();
}

void MainWindow::on_screen_recorder_error(QString error_message)
{
    screen_recorder::stop();
    if (error_message == QLatin1String("reconnect")) {
        start_screen_recorder();
        return;
    }

    settings::manager* manager = settings_source;
    settings::user_settings user = manager->user_settings();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QStringLiteral("Произошла ошибка во время записи экрана."), QMessageBox::NoButton, this);
    QPushButton* retry = box.addButton(tr("Попробовать\nещё раз"), QMessageBox::ActionRole);
    QPushButton* report = box.addButton(tr("Сообщить\nо проблеме"), QMessageBox::ActionRole);
    box.addButton(tr("Закрыть"), QMessageBox::RejectRole);

    // Left alone, the box presses its retry after the countdown.
    int counter = retry_countdown_from;
    std::function<void()> tick = [&] {
        if (counter <= 0) {
            retry->click();
            return;
        }
        retry->setText(tr("Попробовать\nещё раз (%1)").arg(counter));
        --counter;
        clock->single_shot(retry_countdown_ms, &box, tick);
    };
    clock->single_shot(retry_countdown_ms, &box, tick);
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
