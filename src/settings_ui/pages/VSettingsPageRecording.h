// The recording page of the settings window: recording of the desktop to a camera of
// the main server, the log files, the size of the in-memory journal, and the export
// of the journal's last records to a journal file.
#pragma once

#include "settings_ui/VSettingsPage.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class VCacheControl;

namespace settings::pages {

class VSettingsPageRecording : public settings::VSettingsPage
{
    Q_OBJECT

public:
    static constexpr int journal_records_min = 1000;
    static constexpr int journal_records_max = 30000;
    static constexpr int delete_after_min = 3;
    static constexpr int delete_after_max = 180;

    explicit VSettingsPageRecording(QWidget* parent = nullptr);

    // A forced log path of the debug settings wins over the directory and the switch:
    // they show it, forced, and are neither editable nor saved.
    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // The journal's log options and size, then the screen recorder: started, stopped,
    // or restarted when its frame rate changed. The recorder reports to the main window.
    void apply(const settings::user_settings& settings) override;

private slots:
    void on_screen_recording_enable_stateChanged(int state);
    void on_logging_enable_stateChanged(int state);
    void on_logging_delete_old_files_stateChanged(int state);
    void on_logging_directory_btn_clicked();
    void on_logging_open_logs_directory_clicked();
    void on_logging_extended_save_btn_clicked();
    // Shows under the folder, while logging is on, that the folder the journal would
    // write to cannot take a log file.
    void check_log_folder();

private:
    void build_form();
    void build_screen_recording();
    void build_logging();
    void retranslate_ui();
    void set_forced(QWidget* widget, bool forced);
    static QString forced_path();

    QVBoxLayout* main = nullptr;
    QFrame* screen_recording_frame = nullptr;
    QCheckBox* screen_recording_enable = nullptr;
    QLabel* screen_recording_camera_l = nullptr;
    QComboBox* screen_recording_camera = nullptr;
    QLabel* screen_recording_fps_l = nullptr;
    QComboBox* screen_recording_fps = nullptr;
    QFrame* h_line_1 = nullptr;
    QCheckBox* logging_enable = nullptr;
    QGroupBox* logging_group = nullptr;
    QLineEdit* logging_directory = nullptr;
    QPushButton* logging_directory_btn = nullptr;
    QPushButton* logging_open_logs_directory = nullptr;
    QLabel* logging_directory_error = nullptr;
    QCheckBox* logging_delete_old_files = nullptr;
    QSpinBox* logging_delete_old_files_after = nullptr;
    QCheckBox* logging_compress_old_files = nullptr;
    QPushButton* logging_extended_save_btn = nullptr;
    QFrame* h_line_2 = nullptr;
    VCacheControl* logging_journal_control = nullptr;
};

} // namespace settings::pages
