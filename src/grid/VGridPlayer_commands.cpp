// The commands of the player cell's button bar: analytics, bookmark, close, the
// camera's controlled devices, download, full screen, talk-back, ratio, rotation,
// the intercom's ticker text, the snapshot and the sound.
#include "grid/VGridPlayer.h"

#include "api/client.h"
#include "core/utils/text_format.h"
#include "archive/VPlayerTimeline.h"
#include "archive/archive_bookmarks.h"
#include "archive/bookmark_action.h"
#include "db/server.h"
#include "db/events/manager.h"
#include "db/records.h"
#include "db/servers.h"
#include "db/talk_client.h"
#include "grid/VEventInfoOverlay.h"
#include "grid/VOverlayWidget.h"
#include "grid/VPlayerButtons.h"
#include "grid/VVideoRenderer.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString ticker_edit_name = QStringLiteral("ticker-lineEdit");

} // namespace

void VGridPlayer::connect_bar_commands()
{
    using bar = VPlayerButtons;
    connect(m_buttons, &bar::analytics, this, &VGridPlayer::on_bottom_panel_analytics);
    connect(m_buttons, &bar::bookmark, this, &VGridPlayer::on_bottom_panel_bookmark);
    connect(m_buttons, &bar::close_request, this, &VGridPlayer::on_bottom_panel_close_request);
    connect(m_buttons, &bar::devices, this, &VGridPlayer::on_bottom_panel_devices);
    connect(m_buttons, &bar::download, this, &VGridPlayer::on_bottom_panel_download);
    connect(m_buttons, &bar::fullscreen, this, &VGridPlayer::on_bottom_panel_fullscreen);
    connect(m_buttons, qOverload<bool>(&bar::timeline), this, &VGridPlayer::on_bottom_panel_timeline);
    connect(m_buttons, &bar::interacted, this, &VGridPlayer::on_bottom_panel_interacted);
    connect(m_buttons, &bar::menu_triggered, this, &VGridPlayer::on_bottom_panel_menu_triggered);
    connect(m_buttons, &bar::mic, this, &VGridPlayer::on_bottom_panel_mic);
    connect(m_buttons, &bar::ptz, this, &VGridPlayer::on_bottom_panel_ptz);
    connect(m_buttons, &bar::quality, this, &VGridPlayer::on_bottom_panel_quality);
    connect(m_buttons, &bar::ratio, this, &VGridPlayer::on_bottom_panel_ratio);
    connect(m_buttons, &bar::rotate, this, &VGridPlayer::on_bottom_panel_rotate);
    connect(m_buttons, &bar::rename, this, &VGridPlayer::on_bottom_panel_rename);
    connect(m_buttons, &bar::set_message, this, &VGridPlayer::on_bottom_panel_set_message);
    connect(m_buttons, &bar::snapshot, this, &VGridPlayer::on_bottom_panel_snapshot);
    connect(m_buttons, &bar::submenu_clicked, this, &VGridPlayer::on_bottom_panel_submenu_clicked);
    connect(m_buttons, &bar::volume, this, &VGridPlayer::on_bottom_panel_volume);
}

void VGridPlayer::on_bottom_panel_analytics()
{
    const bool checked = m_buttons->analytics_button()->isChecked();
    emit show_analytics_changed(checked);
    show_analytics = checked;
    m_data.camera.data.show_analytics = checked;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    reopen(false);
}

void VGridPlayer::on_bottom_panel_bookmark()
{
    archive::add_bookmark_dialog(m_data.camera, current_translation_timestamp(), this);
}

void VGridPlayer::on_bottom_panel_close_request()
{
    close_event_info();
    leave_timeline_mode();
    m_data.camera = common::camera::ident();
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    prepare_close();
    emit onEventClose();
    reset();
    emit closed();
}

void VGridPlayer::on_bottom_panel_download()
{
    emit video_download_requested(m_data.camera, QDateTime(), 60);
}

void VGridPlayer::on_bottom_panel_fullscreen()
{
    emit fullscreenButtonClicked();
}

void VGridPlayer::on_bottom_panel_timeline(bool state)
{
    if (m_data.camera.is_valid())
        set_timeline_shown(state);
}

void VGridPlayer::on_bottom_panel_interacted()
{
    emit buttons_interacted();
}

void VGridPlayer::on_bottom_panel_menu_triggered()
{
    emit menu_triggered();
}

void VGridPlayer::on_bottom_panel_ptz()
{
    // The PTZ button works through its own click handler.
}

void VGridPlayer::on_bottom_panel_ratio()
{
    m_data.keep_ratio = m_buttons->button(VPlayerButtons::btn_type::ratio)->isChecked();
    m_data.camera.data.ratio = m_data.keep_ratio;
    m_renderer->set_keep_ratio(m_data.keep_ratio);
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    onResize();
    emit ratio_changed(m_data.keep_ratio);
}

void VGridPlayer::on_bottom_panel_rotate()
{
    common::camera::angle angle = common::camera::angle_from_int(m_data.rotation);
    common::camera::next_rotation(angle);
    m_data.rotation = static_cast<int>(angle);
    m_data.camera.data.rotation = angle;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    onResize();
    emit rotation_angle_changed(angle);
}

void VGridPlayer::on_bottom_panel_rename()
{
    // The cell offers no renaming of its camera.
}

void VGridPlayer::on_bottom_panel_volume()
{
    emit audioChanged(m_buttons->volume_button()->isChecked());
}

// ---- controlled devices ----

void VGridPlayer::call_device(int device)
{
    const QString function = QStringLiteral("on_bottom_panel_devices");
    QPointer<VGridPlayer> alive(this);
    const common::camera::ident camera = m_data.camera;
    db::server* server = db::servers::instance()->find(camera);
    if (!server || !server->api()) {
        error(function, QStringLiteral("Server %1 not found").arg(camera.server));
        return;
    }
    if (server->api()->callControlledDevice(device, static_cast<int>(camera.id)))
        return;
    error(function, QStringLiteral("Device %1 of camera %2 did not respond to the call")
                        .arg(device)
                        .arg(camera.to_string()));
    if (alive)
        QMessageBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Команда не выполнена"));
}

void VGridPlayer::on_bottom_panel_devices()
{
    const QString function = QStringLiteral("on_bottom_panel_devices");
    const QJsonArray devices = m_data.devices;
    if (devices.isEmpty())
        return;
    if (devices.size() == 1) {
        const QJsonObject device = devices.first().toObject();
        debug_lines(function, {QStringLiteral("Device info"),
                               QString::fromUtf8(QJsonDocument(device).toJson(QJsonDocument::Compact))});
        call_device(device.value(QStringLiteral("ID")).toInt());
        return;
    }
    QPointer<VGridPlayer> alive(this);
    QPointer<QMenu> menu = new QMenu(this);
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        QAction* entry = menu->addAction(device.value(QStringLiteral("Name")).toString());
        entry->setData(device.value(QStringLiteral("ID")).toInt());
    }
    QAction* chosen = exec_menu(menu, m_buttons->devices_button()->mapToGlobal(QPoint(0, 0)));
    if (!alive)
        return;
    const bool picked = chosen != nullptr;
    const int id = picked ? chosen->data().toInt() : 0;
    delete menu.data();
    if (picked)
        call_device(id);
}

// ---- talk-back ----

void VGridPlayer::on_bottom_panel_mic(bool state)
{
    QPointer<VGridPlayer> alive(this);
    m_buttons->set_button_enabled(VPlayerButtons::btn_type::mic, false, QStringLiteral("Выполняется…"));
    if (state) {
        if (!db::talk::client::instance()->start(m_data.camera)) {
            if (!alive)
                return;
            // The button tells what runs: a talk-back that did not start is off.
            m_buttons->set_checked(VPlayerButtons::btn_type::mic, false);
            QMessageBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка передачи звука."),
                                 QMessageBox::Ok);
            if (!alive)
                return;
        } else if (alive) {
            // The microphone failing later ends the talk-back: the button goes off
            // with the same box.
            db::talk::client* talk = db::talk::client::instance();
            disconnect(talk, &db::talk::client::failed, this, nullptr);
            connect(talk, &db::talk::client::failed, this, [this](const common::camera::ident& ended) {
                if (!(ended == m_data.camera) || !m_buttons->is_checked(VPlayerButtons::btn_type::mic))
                    return;
                m_buttons->set_checked(VPlayerButtons::btn_type::mic, false);
                QMessageBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка передачи звука."),
                                     QMessageBox::Ok);
            });
        }
    } else {
        db::talk::client::instance()->stop();
    }
    if (alive)
        m_buttons->set_button_enabled(VPlayerButtons::btn_type::mic, true);
}

// ---- intercom ticker text ----

void VGridPlayer::on_bottom_panel_set_message()
{
    const QString function = QStringLiteral("on_bottom_panel_set_message");
    const common::camera::ident camera = m_data.camera;
    db::server* server = db::servers::instance()->find(camera);
    if (!server || !server->api()) {
        error(function, QStringLiteral("Server %1 not found").arg(camera.server));
        return;
    }
    if (m_ticker_dialog) {
        QDialog* previous = m_ticker_dialog;
        m_ticker_dialog = nullptr;
        previous->reject();
        previous->deleteLater();
    }
    QPointer<VGridPlayer> alive(this);
    bool failed = false;
    const QString text = server->api()->GetIntercomTickerText(static_cast<int>(camera.id), &failed);
    if (!alive)
        return;
    if (failed) {
        // Saving after a failed read would switch a working ticker off.
        error(function, QStringLiteral("The ticker text of camera %1 could not be read").arg(camera.to_string()));
        QMessageBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Текст бегущей строки не получен"));
        return;
    }

    QPointer<QDialog> dialog = new QDialog();
    dialog->setFixedSize(400, 100);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(5);
    layout->addWidget(new QLabel(QStringLiteral("Текст бегущей строки"), dialog));
    auto* edit = new QLineEdit(text, dialog);
    edit->setObjectName(ticker_edit_name);
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    auto* save = new QPushButton(QStringLiteral("Сохранить"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    save->setDefault(true);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // A cell that goes away ends its dialog.
    connect(this, &QObject::destroyed, dialog, &QDialog::reject);
    m_ticker_dialog = dialog;
    ticker_camera = camera;
    const int result = dialog->exec();
    if (!alive || !dialog || m_ticker_dialog != dialog) {
        if (dialog)
            dialog->deleteLater();
        return;
    }
    if (result == QDialog::Accepted)
        onOkButtonEditTickerDialog();
    else {
        m_ticker_dialog = nullptr;
        dialog->deleteLater();
    }
}

void VGridPlayer::onOkButtonEditTickerDialog()
{
    const QString function = QStringLiteral("onOkButtonEditTickerDialog");
    QPointer<QDialog> dialog = m_ticker_dialog;
    if (!dialog)
        return;
    auto* edit = dialog->findChild<QLineEdit*>(ticker_edit_name);
    const QString text = edit ? edit->text() : QString();
    m_ticker_dialog = nullptr;
    dialog->deleteLater();
    // Saved to the camera the text was read from.
    const common::camera::ident camera = ticker_camera;
    db::server* server = db::servers::instance()->find(camera);
    if (!server || !server->api()) {
        error(function, QStringLiteral("Server %1 not found").arg(camera.server));
        return;
    }
    QPointer<VGridPlayer> alive(this);
    if (server->api()->SetIntercomTickerText(static_cast<int>(camera.id), text.isEmpty() ? 0 : 1, text))
        return;
    if (!alive)
        return;
    error(function, QStringLiteral("The ticker text of camera %1 was not saved").arg(camera.to_string()));
    QMessageBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Текст бегущей строки не сохранён"));
}

// ---- snapshot ----

void VGridPlayer::on_bottom_panel_snapshot()
{
    const QString function = QStringLiteral("on_bottom_panel_snapshot");
    const QPixmap picture = m_renderer->frame();
    if (picture.isNull())
        return;
    QString name = m_data.name;
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    const QString stamp = QLocale(QLocale::Russian, QLocale::Russia)
                              .toString(clock->now().toLocalTime(), QStringLiteral("dd MMM yyyy HH.mm.ss"));
    const QString default_name = QStringLiteral("%1 %2.png").arg(utils::safe_file_name(name), stamp);
    QPointer<VGridPlayer> alive(this);
    const QString caption = QStringLiteral("Сохранить...");
    const QString filter = QStringLiteral("PNG (*.png)");
    const QString path = widgets::dialog_runners::run_save_path(this, caption, default_name, filter);
    if (!alive || path.isEmpty())
        return;
    // Written whole or not at all.
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (!picture.save(&file, "PNG")) {
        reason = file.errorString().isEmpty() || file.error() == QFileDevice::NoError
                     ? QStringLiteral("the picture could not be encoded")
                     : file.errorString();
        file.cancelWriting();
    } else if (!file.flush()) {
        // Checked here: a commit takes a short final flush for success.
        reason = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (reason.isEmpty())
        return;
    error(function, QStringLiteral("Snapshot not saved to \"%1\": %2").arg(path, reason));
    QMessageBox::warning(this, QStringLiteral("Ошибка"),
                         QStringLiteral("Снимок не сохранён в \"%1\": %2").arg(path, reason));
}

// ---- own timeline ----

void VGridPlayer::set_timeline_shown(bool shown)
{
    VPlayerTimeline* timeline = m_buttons->timeline();
    if (shown && !timeline_connected) {
        timeline_connected = true;
        connect(timeline, &VPlayerTimeline::bookmark_action, this,
                [this](widgets::timeline::bookmark_action_type type, common::camera::ident camera,
                       QDateTime timestamp, uint64_t event_id) {
                    using action = widgets::timeline::bookmark_action_type;
                    const db::events::ident event{camera.server, event_id};
                    switch (type) {
                    case action::add: archive::add_bookmark_dialog(m_data.camera, timestamp, this); break;
                    case action::download: emit video_download_requested(m_data.camera, timestamp, 60); break;
                    case action::edit: archive::edit_bookmark_dialog(event, this); break;
                    case action::journal: emit bookmark_journal_requested(camera); break;
                    case action::open: play_from(timestamp, m_data.reverse); break;
                    case action::remove: archive::delete_bookmark_dialog(event, this); break;
                    }
                });
        connect(timeline, &VPlayerTimeline::rewind_mode, this, &VGridPlayer::set_rewind_mode);
        connect(timeline, &VPlayerTimeline::rewind_process, this, &VGridPlayer::request_archive_image);
        connect(timeline, &VPlayerTimeline::date_time_selected, this,
                [this](QDateTime time, bool reverse) { play_from(time, reverse); });
        connect(timeline, &VPlayerTimeline::pause, this, &VGridPlayer::pause);
        connect(timeline, &VPlayerTimeline::speed_changed, this, &VGridPlayer::set_speed);
        db::events::manager* events = db::events::manager::instance();
        connect(timeline, &VPlayerTimeline::need_events, events, &db::events::manager::getEvents,
                Qt::QueuedConnection);
        connect(events, &db::events::manager::fetchSortedEvents, timeline, &VPlayerTimeline::add_sorted_events,
                Qt::QueuedConnection);
        connect(m_buttons, &VPlayerButtons::events, this, [this] { emit events_requested(m_data.camera); });
        connect(m_buttons, &VPlayerButtons::calendar, timeline, &VPlayerTimeline::open_calendar);
        db::records::connect_widget(timeline);
        const QDateTime centre = server_time ? server_time(m_data.camera) : QDateTime();
        timeline->setup_scale(centre.isValid() ? centre : clock->now(), 86400);
    }
    if (shown) {
        // Setting the timeline to the cell's state is no request of the user's.
        const QSignalBlocker quiet(timeline);
        timeline->set_cameras({m_data.camera});
        if (server_time)
            timeline->set_translation_time(server_time(m_data.camera));
        timeline->set_current_camera(m_data.camera);
        const bool paused = m_play_state == play_state::paused;
        if (m_data.live && !paused) {
            timeline->switch_to_online();
        } else {
            timeline->switch_to_archive();
            if (!m_data.start_time.isNull())
                timeline->set_date_time(m_data.start_time);
            timeline->set_controls_state(!paused, m_data.reverse, m_data.speed);
        }
        timeline_shown = true;
        m_buttons->set_button_available(VPlayerButtons::btn_type::calendar, true);
        m_buttons->set_button_available(VPlayerButtons::btn_type::events, true);
        m_buttons->set_mode(1);
    } else {
        m_buttons->set_mode(0);
        m_buttons->set_button_available(VPlayerButtons::btn_type::calendar, false);
        m_buttons->set_button_available(VPlayerButtons::btn_type::events, false);
        emit sync_to_grid_timeline();
        timeline_shown = false;
    }
    place_renderer();
    if (m_overlay)
        m_overlay->raise();
    if (m_event_info)
        m_event_info->raise();
}

void VGridPlayer::show_timeline(bool show)
{
    if (timeline_forced || !m_data.camera.is_valid())
        return;
    if (show && !timeline_shown) {
        timeline_by_grid = true;
        m_buttons->set_checked(VPlayerButtons::btn_type::timeline, true);
        set_timeline_shown(true);
    } else if (!show && timeline_by_grid) {
        // The grid puts the cell back on its own timeline itself: no request to follow.
        leave_timeline_mode();
    }
}

void VGridPlayer::force_timeline(bool force)
{
    timeline_forced = force;
    if (!force)
        return;
    m_buttons->set_button_available(VPlayerButtons::btn_type::timeline, false);
    m_buttons->set_checked(VPlayerButtons::btn_type::timeline, true);
    if (!timeline_shown)
        set_timeline_shown(true);
}

void VGridPlayer::leave_timeline_mode()
{
    timeline_by_grid = false;
    if (!timeline_shown)
        return;
    timeline_shown = false;
    m_buttons->set_mode(0);
    m_buttons->set_button_available(VPlayerButtons::btn_type::calendar, false);
    m_buttons->set_button_available(VPlayerButtons::btn_type::events, false);
    m_buttons->set_checked(VPlayerButtons::btn_type::timeline, false);
    place_renderer();
}

void VGridPlayer::update_timeline_time()
{
    if (!timeline_shown)
        return;
    VPlayerTimeline* timeline = m_buttons->timeline();
    const QDateTime now = server_time ? server_time(m_data.camera) : QDateTime();
    if (now.isValid())
        timeline->set_translation_time(now);
    if (timeline->is_playing())
        timeline->update_datetime(current_translation_timestamp());
}
