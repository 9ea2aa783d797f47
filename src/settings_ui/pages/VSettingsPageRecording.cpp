#include "settings_ui/pages/VSettingsPageRecording.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/choice_lists.h"
#include "core/utils/combo_helpers.h"
#include "core/utils/desktop.h"
#include "core/utils/widgets.h"
#include "db/server.h"
#include "db/servers.h"
#include "player/screen_recorder.h"
#include "settings/debug_settings.h"
#include "settings/log_file_options.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/VCacheControl.h"
#include "settings_ui/pages/journal_export.h"
#include "settings_ui/pages/main_server.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

namespace {

const QString export_title = QStringLiteral("Экспорт журнала");

QFrame* make_line(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setProperty("line", true);
    return line;
}

QJsonArray upload_targets()
{
    const api::client* client = main_server_client();
    return client ? client->getUploadCameraStreamers() : QJsonArray();
}

} // namespace

VSettingsPageRecording::VSettingsPageRecording(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::recording, parent)
{
    setObjectName(QStringLiteral("VSettingsPageRecording"));
    build_form();

    logging_journal_control->set_title(QStringLiteral("Хранение журнала"));
    logging_journal_control->set_max_count_visible(true);
    logging_journal_control->force_cache_enabled(true);
    logging_journal_control->set_max_count_range(journal_records_min, journal_records_max);
    logging_journal_control->set_storage(logs::journal::instance());

    setup_styling(QStringLiteral("Запись"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageRecording::build_form()
{
    resize(800, 600);
    main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    build_screen_recording();
    h_line_1 = make_line(this, "h_line_1");
    main->addWidget(h_line_1);
    build_logging();
    h_line_2 = make_line(this, "h_line_2");
    main->addWidget(h_line_2);

    logging_journal_control = new VCacheControl(this);
    logging_journal_control->setObjectName(QStringLiteral("logging_journal_control"));
    main->addWidget(logging_journal_control);
    main->addItem(new QSpacerItem(20, 233, QSizePolicy::Minimum, QSizePolicy::Expanding));

    retranslate_ui();
    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageRecording::build_screen_recording()
{
    screen_recording_frame = new QFrame(this);
    screen_recording_frame->setObjectName(QStringLiteral("screen_recording_frame"));
    screen_recording_frame->setFrameShape(QFrame::NoFrame);
    auto* frame_layout = new QVBoxLayout(screen_recording_frame);
    frame_layout->setObjectName(QStringLiteral("screen_recording_layout"));
    frame_layout->setSpacing(8);
    frame_layout->setContentsMargins(0, 0, 0, 0);

    screen_recording_enable = new QCheckBox(screen_recording_frame);
    screen_recording_enable->setObjectName(QStringLiteral("screen_recording_enable"));
    frame_layout->addWidget(screen_recording_enable);

    auto* camera_row = new QHBoxLayout();
    camera_row->setObjectName(QStringLiteral("screen_recording_camera_layout"));
    screen_recording_camera_l = new QLabel(screen_recording_frame);
    screen_recording_camera_l->setObjectName(QStringLiteral("screen_recording_camera_l"));
    camera_row->addWidget(screen_recording_camera_l);
    camera_row->addItem(new QSpacerItem(102, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    screen_recording_camera = new QComboBox(screen_recording_frame);
    screen_recording_camera->setObjectName(QStringLiteral("screen_recording_camera"));
    utils::elide_combo_entries(screen_recording_camera);
    camera_row->addWidget(screen_recording_camera);
    camera_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    frame_layout->addLayout(camera_row);

    auto* fps_row = new QHBoxLayout();
    fps_row->setObjectName(QStringLiteral("screen_recording_fps_layout"));
    screen_recording_fps_l = new QLabel(screen_recording_frame);
    screen_recording_fps_l->setObjectName(QStringLiteral("screen_recording_fps_l"));
    fps_row->addWidget(screen_recording_fps_l);
    screen_recording_fps = new QComboBox(screen_recording_frame);
    screen_recording_fps->setObjectName(QStringLiteral("screen_recording_fps"));
    screen_recording_fps->setMaxVisibleItems(10);
    fps_row->addWidget(screen_recording_fps);
    fps_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    frame_layout->addLayout(fps_row);

    main->addWidget(screen_recording_frame);
}

void VSettingsPageRecording::build_logging()
{
    logging_enable = new QCheckBox(this);
    logging_enable->setObjectName(QStringLiteral("logging_enable"));
    main->addWidget(logging_enable);

    logging_group = new QGroupBox(this);
    logging_group->setObjectName(QStringLiteral("logging_group"));
    auto* group_layout = new QHBoxLayout(logging_group);
    group_layout->setObjectName(QStringLiteral("logging_group_layout"));
    group_layout->addItem(new QSpacerItem(32, 32, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("logging_body_layout"));
    body->setSpacing(8);

    auto* directory_row = new QHBoxLayout();
    directory_row->setObjectName(QStringLiteral("logging_directory_layout"));
    logging_directory = new QLineEdit(logging_group);
    logging_directory->setObjectName(QStringLiteral("logging_directory"));
    directory_row->addWidget(logging_directory);
    logging_directory_btn = new QPushButton(logging_group);
    logging_directory_btn->setObjectName(QStringLiteral("logging_directory_btn"));
    directory_row->addWidget(logging_directory_btn);
    logging_open_logs_directory = new QPushButton(logging_group);
    logging_open_logs_directory->setObjectName(QStringLiteral("logging_open_logs_directory"));
    directory_row->addWidget(logging_open_logs_directory);
    body->addLayout(directory_row);
    logging_directory_error = new QLabel(logging_group);
    logging_directory_error->setObjectName(QStringLiteral("logging_directory_error"));
    logging_directory_error->setProperty("warning", true);
    logging_directory_error->setWordWrap(true);
    logging_directory_error->setVisible(false);
    body->addWidget(logging_directory_error);
    connect(logging_directory, &QLineEdit::editingFinished, this, &VSettingsPageRecording::check_log_folder);

    auto* delete_row = new QHBoxLayout();
    delete_row->setObjectName(QStringLiteral("logging_delete_layout"));
    logging_delete_old_files = new QCheckBox(logging_group);
    logging_delete_old_files->setObjectName(QStringLiteral("logging_delete_old_files"));
    delete_row->addWidget(logging_delete_old_files);
    logging_delete_old_files_after = new QSpinBox(logging_group);
    logging_delete_old_files_after->setObjectName(QStringLiteral("logging_delete_old_files_after"));
    logging_delete_old_files_after->setRange(delete_after_min, delete_after_max);
    logging_delete_old_files_after->setValue(5);
    logging_delete_old_files_after->setMaximumWidth(120);
    delete_row->addWidget(logging_delete_old_files_after);
    delete_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    body->addLayout(delete_row);

    logging_compress_old_files = new QCheckBox(logging_group);
    logging_compress_old_files->setObjectName(QStringLiteral("logging_compress_old_files"));
    body->addWidget(logging_compress_old_files);

    auto* export_row = new QHBoxLayout();
    export_row->setObjectName(QStringLiteral("logging_extended_save_layout"));
    logging_extended_save_btn = new QPushButton(logging_group);
    logging_extended_save_btn->setObjectName(QStringLiteral("logging_extended_save_btn"));
    export_row->addWidget(logging_extended_save_btn);
    export_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    body->addLayout(export_row);

    group_layout->addLayout(body);
    main->addWidget(logging_group);
}

void VSettingsPageRecording::retranslate_ui()
{
    screen_recording_enable->setText(QStringLiteral("Включить запись экрана компьютера"));
    screen_recording_enable->setAccessibleName(QStringLiteral("Включить запись экрана"));
    screen_recording_camera_l->setText(QStringLiteral("Камера:"));
    screen_recording_camera->setAccessibleName(QStringLiteral("Камера для записи экрана"));
    screen_recording_fps_l->setText(QStringLiteral("Скорость:"));
    screen_recording_fps->setAccessibleName(QStringLiteral("Частота кадров записи экрана"));
    logging_enable->setText(QStringLiteral("Включить запись логов"));
    logging_enable->setAccessibleName(QStringLiteral("Включить журналирование"));
    logging_directory->setPlaceholderText(QStringLiteral("Путь хранения логов"));
    logging_directory->setAccessibleName(QStringLiteral("Каталог журналов"));
    logging_directory_btn->setText(QStringLiteral("Обзор…"));
    logging_directory_btn->setAccessibleName(QStringLiteral("Выбрать каталог журналов"));
    logging_open_logs_directory->setText(QStringLiteral("Открыть"));
    logging_open_logs_directory->setAccessibleName(QStringLiteral("Открыть каталог журналов"));
    logging_delete_old_files->setText(QStringLiteral("Удалять старые файлы через:"));
    logging_delete_old_files->setAccessibleName(QStringLiteral("Удалять старые файлы журналов"));
    logging_delete_old_files_after->setSuffix(QStringLiteral(" дней"));
    logging_delete_old_files_after->setAccessibleName(QStringLiteral("Удалять файлы журналов старше (дней)"));
    logging_compress_old_files->setText(QStringLiteral("Сжимать файлы старше 1 дня"));
    logging_compress_old_files->setAccessibleName(QStringLiteral("Сжимать старые файлы журналов"));
    logging_extended_save_btn->setText(QStringLiteral("Сохранить расширенный лог"));
    logging_extended_save_btn->setAccessibleName(QStringLiteral("Сохранить расширенные журналы"));
}

QString VSettingsPageRecording::forced_path()
{
    return settings::manager::instance()->debug_settings().logging.force_path;
}

void VSettingsPageRecording::set_forced(QWidget* widget, bool forced)
{
    widget->setProperty("forced", forced);
    utils::repolish(widget);
}

void VSettingsPageRecording::load(const settings::user_settings& settings)
{
    const settings::user_settings::logging_& logging = settings.logging;

    logging_enable->setChecked(logging.enable);
    logging_compress_old_files->setChecked(logging.rotation.compress);
    logging_delete_old_files->setChecked(logging.rotation.delete_);
    logging_delete_old_files_after->setEnabled(logging.rotation.delete_);
    logging_delete_old_files_after->setValue(logging.rotation.delete_after);
    logging_directory->setText(logging.directory);
    logging_directory->setEnabled(logging.enable);
    logging_directory_btn->setEnabled(logging.enable);

    logging_journal_control->set_max_count(logging.max_records);

    screen_recording_enable->setChecked(logging.screen_record_enable);
    screen_recording_camera->setEnabled(logging.screen_record_enable);
    screen_recording_fps->setEnabled(logging.screen_record_enable);

    screen_recording_frame->setVisible(!upload_targets().isEmpty());

    utils::fill_combo(screen_recording_fps, utils::frame_rate_items, false);
    utils::select_combo_item(screen_recording_fps, utils::frame_rate_items, logging.screen_record_fps);

    screen_recording_camera->clear();
    if (const db::server* main_server = db::servers::instance()->find(QString())) {
        for (int camera : main_server->screen_record_cameras()) {
            screen_recording_camera->addItem(main_server->camera_name(camera), camera);
            if (camera == logging.screen_record_camera_id)
                screen_recording_camera->setCurrentIndex(screen_recording_camera->count() - 1);
        }
    }
    const bool cameras = screen_recording_camera->count() > 0;
    screen_recording_enable->setEnabled(cameras);
    if (!cameras)
        screen_recording_enable->setChecked(false);

    // A reload without the forced path gives the controls back.
    const QString forced = forced_path();
    const bool is_forced = !forced.isEmpty();
    if (is_forced) {
        logging_directory->setText(forced);
        logging_enable->setChecked(true);
    }
    set_forced(logging_directory, is_forced);
    set_forced(logging_enable, is_forced);
    logging_enable->setEnabled(!is_forced);
    if (is_forced) {
        logging_directory->setEnabled(false);
        logging_directory_btn->setEnabled(false);
    }
    check_log_folder();
}

void VSettingsPageRecording::check_log_folder()
{
    // The folder the journal would write to with the values shown.
    const QString forced = forced_path();
    const bool enabled = !forced.isEmpty() || logging_enable->isChecked();
    const QString folder = forced.isEmpty() ? logging_directory->text() : forced;
    const bool failing = enabled && !logs::journal::log_folder_writable(folder);
    if (failing) {
        logging_directory_error->setText(
            QStringLiteral("Каталог журналов \"%1\" недоступен для записи: логи в файлы не записываются.")
                .arg(QDir::toNativeSeparators(logs::journal::log_directory(folder, false))));
    }
    logging_directory_error->setVisible(failing);
}

void VSettingsPageRecording::save(settings::user_settings& settings)
{
    settings::user_settings::logging_& logging = settings.logging;
    if (forced_path().isEmpty()) {
        logging.directory = logging_directory->text();
        logging.enable = logging_enable->isChecked();
    }
    logging.rotation.compress = logging_compress_old_files->isChecked();
    logging.rotation.delete_ = logging_delete_old_files->isChecked();
    logging.rotation.delete_after = logging_delete_old_files_after->value();
    logging.screen_record_enable = screen_recording_enable->isChecked();
    logging.screen_record_camera_id = screen_recording_camera->currentData().toInt();
    logging.screen_record_fps = screen_recording_fps->currentData().toInt();
    logging.max_records = logging_journal_control->max_count();
}

void VSettingsPageRecording::apply(const settings::user_settings& settings)
{
    const settings::user_settings::logging_& logging = settings.logging;
    logs::journal* journal = logs::journal::instance();
    journal->apply_settings(settings::log_file_options(logging));
    journal->set_max_count(logging.max_records);
    check_log_folder();

    if (!logging.screen_record_enable) {
        screen_recorder::stop();
        return;
    }
    // The recorder reports started, stopped and failed to the main window only, also
    // when this window belongs to another one (an alarm screen's).
    QObject* receiver = VFramelessWindow::mainWindow();
    const QJsonArray targets = upload_targets();
    screen_recorder::start(targets, logging.screen_record_camera_id, logging.screen_record_fps, receiver);
    if (logging.screen_record_fps != screen_recorder::fps()) {
        screen_recorder::stop();
        screen_recorder::start(targets, logging.screen_record_camera_id, logging.screen_record_fps, receiver);
    }
}

void VSettingsPageRecording::on_screen_recording_enable_stateChanged(int state)
{
    screen_recording_camera->setEnabled(state == Qt::Checked);
    screen_recording_fps->setEnabled(state == Qt::Checked);
}

void VSettingsPageRecording::on_logging_enable_stateChanged(int state)
{
    logging_directory->setEnabled(state == Qt::Checked);
    logging_directory_btn->setEnabled(state == Qt::Checked);
    check_log_folder();
}

void VSettingsPageRecording::on_logging_delete_old_files_stateChanged(int state)
{
    logging_delete_old_files_after->setEnabled(state == Qt::Checked);
}

void VSettingsPageRecording::on_logging_directory_btn_clicked()
{
    const QString chosen =
        widgets::dialog_runners::run_folder(this, QStringLiteral("Выбор папки"), logging_directory->text());
    if (!chosen.isEmpty()) {
        logging_directory->setText(chosen);
        check_log_folder();
    }
}

void VSettingsPageRecording::on_logging_open_logs_directory_clicked()
{
    // The folder the journal writes to now: never the text being edited.
    QString path = forced_path();
    if (path.isEmpty())
        path = settings::manager::instance()->user_settings().logging.directory;
    utils::open_path(logs::journal::log_directory(path, false), false, false);
}

void VSettingsPageRecording::on_logging_extended_save_btn_clicked()
{
    const QString chosen = widgets::dialog_runners::run_save_path(this, QStringLiteral("Выбор файла"), QString(),
                                                                  QStringLiteral("Журнал Velunar (*.vlj)"));
    if (chosen.isEmpty())
        return;
    const QString path = journal_export_path(chosen);
    // The file dialog asked about the name it was given, not about the one with the
    // suffix added.
    if (path != chosen && journal_export_path_taken(path)) {
        const QMessageBox::StandardButton answer = widgets::dialog_runners::run_message(
            this, QMessageBox::Question, export_title,
            QStringLiteral("Файл \"%1\" уже существует.\nЗаменить его?").arg(path),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    const journal_export_result result = export_journal(logs::journal::instance(), path);
    switch (result.status) {
    case journal_export_status::open_failed:
        widgets::dialog_runners::run_message(this, QMessageBox::Warning, export_title,
                                             QStringLiteral("Невозможно открыть файл \"%1\".").arg(path));
        return;
    case journal_export_status::write_failed:
        widgets::dialog_runners::run_message(this, QMessageBox::Warning, export_title,
                                             QStringLiteral("Не удалось записать файл \"%1\".").arg(path));
        return;
    case journal_export_status::written:
        break;
    }
    widgets::dialog_runners::run_rich_message(
        this, QMessageBox::Information, export_title,
        QStringLiteral("Журнал экспортирован в файл:<div style='color: #bfd;'>\"%1\"</div><br>Выгружено %2 записей.")
            .arg(path.toHtmlEscaped(), QString::number(result.exported)));
}

} // namespace settings::pages
