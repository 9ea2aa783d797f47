// The clip dialog: a start date and time and a length in minutes; "Скачать" asks
// the camera's server for the clip's address and hands it to the download manager
// with the clip's description and a file name made of the camera and the time.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class VDateEdit;
class VTimeEdit;

namespace downloads {
class manager;
}

class VDownloadDialog : public QDialog
{
    Q_OBJECT

public:
    // downloads: the manager that takes the clips (nullptr: the program's).
    explicit VDownloadDialog(QWidget* parent = nullptr, downloads::manager* downloads = nullptr);

    // Fills the dialog with the camera's clip of duration_s seconds from start and
    // runs it; its result, or 0 (after an error box) without a valid camera.
    int exec_for_camera(const common::camera::ident& camera, const QDateTime& start, uint duration_s);

    // "video-<camera>-<ddMM-hhmmss>-<minutes>m.mp4" without the characters that file
    // names refuse; a long camera name is cut so that the name fits the file system
    // (downloads::manager::max_wanted_name_bytes), the time and the extension kept.
    static QString clip_file_name(const QString& camera_name, const QDateTime& start, int minutes);

public slots:
    void on_download_btn_clicked();
    void on_close_btn_clicked();

private:
    // A critical "Ошибка" box on the dialog, which is disabled while it is open.
    void show_error(const QString& text);

    downloads::manager* downloads = nullptr;
    common::camera::ident camera;

    QLabel* info_label = nullptr;
    VDateEdit* date = nullptr;
    VTimeEdit* time = nullptr;
    QLabel* label = nullptr;
    QSpinBox* duration = nullptr;
    QCheckBox* watermark_cb = nullptr;
    QPushButton* download_btn = nullptr;
    QPushButton* close_btn = nullptr;
};
