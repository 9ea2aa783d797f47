// One download popup of the popup strip: when the download was started, what it
// fetches, its state and progress, and the buttons to open the file, its folder or
// the download manager. It closes itself 15 s after it was shown and again 15 s
// after the download finished.
#pragma once

#include "downloads/manager.h"

#include <QtWidgets/QWidget>

class QProgressBar;
class QLabel;
class QToolButton;
class VElidedLabel;

namespace utils {
class clock;
}

class VPopupDownload : public QWidget
{
    Q_OBJECT

public:
    static constexpr int hide_ms = 15000;

    // source: re-read on completion; clock: the closing time (nullptr: the system clock).
    VPopupDownload(downloads::manager* source, QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // Shows the record as added or running and closes hide_ms later.
    void set_download(downloads::manager::meta_record record);
    void download_started();
    void set_progress(float percentage);
    void update_record(downloads::manager::meta_record record);
    // The finished state, closing hide_ms from now, without progress: both open
    // buttons for a file, or the reason of a failure and no file to open.
    void download_finished();
    QUuid id() const { return record.id; }
    void refresh_texts();
    const downloads::manager::meta_record& shown_record() const { return record; }

signals:
    void displayed(VPopupDownload* const element);
    void removed(VPopupDownload* const element);
    void open(VPopupDownload* const element);
    void open_folder(VPopupDownload* const element);
    void open_download_manager(VPopupDownload* const element);

public slots:
    void on_close_btn_clicked();
    void on_open_btn_clicked();
    void on_open_folder_btn_clicked();
    void on_download_manager_btn_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void start_hide_timer();

    downloads::manager* source;
    utils::clock* clock;
    downloads::manager::meta_record record;
    quint64 hide_generation = 0;
    QLabel* timestamp;
    QToolButton* close_btn;
    VElidedLabel* target;
    VElidedLabel* status;
    QLabel* reason;
    QProgressBar* progress;
    QToolButton* open_btn;
    QToolButton* open_folder_btn;
    QToolButton* download_manager_btn;
};
