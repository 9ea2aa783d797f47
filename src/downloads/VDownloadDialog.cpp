#include "downloads/VDownloadDialog.h"

#include "api/client.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"
#include "archive/VDateEdit.h"
#include "archive/VTimeEdit.h"
#include "archive/local_time.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

VDownloadDialog::VDownloadDialog(QWidget* parent, downloads::manager* downloads)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , downloads(downloads ? downloads : downloads::manager::instance())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VDownloadDialog"));
    resize(195, 191);
    setWindowTitle(QString());
    setWindowModality(Qt::ApplicationModal);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* top = new QVBoxLayout();
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(6);
    info_label = new QLabel(QStringLiteral("Скачать запись, начиная с:"), this);
    info_label->setObjectName(QStringLiteral("info_label"));
    top->addWidget(info_label);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    date = new VDateEdit(this);
    date->setObjectName(QStringLiteral("date"));
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    time = new VTimeEdit(this);
    time->setObjectName(QStringLiteral("time"));
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->setCurrentSection(QDateTimeEdit::HourSection);
    row->addWidget(date);
    row->addWidget(time);
    top->addLayout(row);
    outer->addLayout(top);

    auto* length = new QVBoxLayout();
    length->setObjectName(QStringLiteral("layout"));
    length->setSpacing(6);
    label = new QLabel(QStringLiteral("Продолжительность в минутах:"), this);
    label->setObjectName(QStringLiteral("label"));
    duration = new QSpinBox(this);
    duration->setObjectName(QStringLiteral("duration"));
    duration->setMinimum(1);
    duration->setAccessibleName(QStringLiteral("Длительность (сек)"));
    length->addWidget(label);
    length->addWidget(duration);
    outer->addLayout(length);

    watermark_cb = new QCheckBox(QStringLiteral("Watermark"), this);
    watermark_cb->setObjectName(QStringLiteral("watermark_cb"));
    watermark_cb->setAccessibleName(QStringLiteral("Водяной знак"));
    // The clip request has no watermark item: a choice here would change nothing.
    watermark_cb->setVisible(false);
    outer->addWidget(watermark_cb);
    download_btn = new QPushButton(QStringLiteral("Скачать"), this);
    download_btn->setObjectName(QStringLiteral("download_btn"));
    download_btn->setAccessibleName(QStringLiteral("Скачать"));
    outer->addWidget(download_btn);
    close_btn = new QPushButton(QStringLiteral("Закрыть"), this);
    close_btn->setObjectName(QStringLiteral("close_btn"));
    close_btn->setAccessibleName(QStringLiteral("Закрыть"));
    outer->addWidget(close_btn);

    QMetaObject::connectSlotsByName(this);
    setStyleSheet(utils::load_stylesheet(QStringLiteral("VDownloadDialog"), false));
}

int VDownloadDialog::exec_for_camera(const common::camera::ident& requested, const QDateTime& start, uint duration_s)
{
    date->setDate(start.date());
    duration->setValue(int(duration_s / 60));
    time->setTime(start.time());

    if (!requested.is_valid()) {
        show_error(QStringLiteral("Чтобы скачать запись, выберите одну из камер"));
        return 0;
    }
    camera = requested;
    date->set_cameras({camera});
    download_btn->setFocus(Qt::OtherFocusReason);
    return exec();
}

void VDownloadDialog::on_download_btn_clicked()
{
    const int minutes = duration->value();
    accept();
    // A time the clock skips (daylight saving) takes the next valid one.
    const QDateTime start = archive::local_date_time(date->date(), time->time());
    if (!start.isValid()) {
        show_error(QStringLiteral("Не удалось скачать запись"));
        return;
    }

    db::server* server = db::servers::instance()->find(camera.server);
    if (!server) {
        // The server is gone since the dialog opened: nobody to ask.
        show_error(QStringLiteral("Не удалось скачать запись"));
        return;
    }
    const QString camera_name = server->camera_name(int(camera.id));
    QString nearest;
    const QString url =
        server->api()->getDownloadURL(int(camera.id), start, minutes, QStringLiteral("mp4"), nearest);
    if (!url.isEmpty()) {
        const QUuid id = downloads->start_download(QUrl(url), server->ident(), false, true, false);
        if (id.isNull()) {
            // Why the file could not be made (a read-only folder, a full disk).
            const QString reason = downloads->start_failure();
            show_error(reason.isEmpty() ? QStringLiteral("Не удалось добавить запись для загрузки")
                                        : QStringLiteral("Не удалось добавить запись для загрузки.\n%1").arg(reason));
            return;
        }
        downloads::manager::metainfo info;
        info.archive_date = start;
        info.archive_duration = qint64(minutes) * 60;
        info.camera = camera;
        info.camera_name = camera_name;
        downloads->set_metainfo(id, info);
        const QString wanted =
            settings::manager::instance()->user_settings().download.file_path(clip_file_name(camera_name, start, minutes));
        downloads->move_after(id, wanted, false);
        return;
    }
    // The out-parameter also carries a transport error or a server message; only a
    // date-time in it names the nearest archive.
    const QDateTime nearest_time = QDateTime::fromString(nearest, Qt::ISODate);
    if (nearest_time.isValid()) {
        show_error(QStringLiteral("Архив не найден. Ближайший архив: %1")
                       .arg(nearest_time.toString(QStringLiteral("HH:mm:ss dd.MM.yyyy"))));
        return;
    }
    show_error(QStringLiteral("Не удалось скачать запись"));
}

QString VDownloadDialog::clip_file_name(const QString& camera_name, const QDateTime& start, int minutes)
{
    // One arg() call: a camera name holding "%1" stays as it is.
    const QString pattern = QStringLiteral("video-%1-%2-%3m.mp4");
    const QString time = start.toString(QStringLiteral("ddMM-hhmmss"));
    const QString rest = utils::safe_file_name(pattern.arg(QString(), time, QString::number(minutes)));
    const int room = downloads::manager::max_wanted_name_bytes - rest.toUtf8().size();
    const QString camera = downloads::manager::cut_to_bytes(utils::safe_file_name(camera_name), qMax(0, room));
    return utils::safe_file_name(pattern.arg(camera, time, QString::number(minutes)));
}

void VDownloadDialog::on_close_btn_clicked()
{
    reject();
}

void VDownloadDialog::show_error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), text, QMessageBox::Ok, this);
    setEnabled(false);
    box.setEnabled(true);
    box.exec();
    setEnabled(true);
}
