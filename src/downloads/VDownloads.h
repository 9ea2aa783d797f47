// The download manager page of the main window ("Менеджер загрузок"): every download
// of downloads::manager in a table split into archive clips ("Видео") and other
// downloads ("Основные"), with counts of unseen rows on the tabs, a context menu to
// open, show, delete or forget a download and buttons for the download folder, the
// download settings and clearing the list. GUI thread only.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QUuid>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QTabBar;
class QTableView;
class QToolButton;
class VDownloadsFileChecker;

namespace models {
class downloads;
namespace filters {
class downloads_filter;
}
} // namespace models

class VDownloads : public QWidget
{
    Q_OBJECT

public:
    explicit VDownloads(QWidget* parent = nullptr);
    ~VDownloads() override;

    // Shows and selects the download's row (switching tabs); false with a warning
    // when the id is null, unknown or has no row.
    bool focus_download(const QUuid& id);
    // Opens the download's file, or its folder with the file selected (always for
    // the update installer); a missing file gives the "Ошибка" box on parent.
    static void open_download(QWidget* parent, const QUuid& id, bool show_in_folder);

signals:
    void displayed();
    void settings_requested();

public slots:
    void on_clear_btn_clicked();
    void on_open_btn_clicked();
    void on_settings_btn_clicked();
    void on_tabs_currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct tab_badge {
        int index = 0;
        QTabBar* bar = nullptr;
        QLabel* label = nullptr;
        qint64 count = 0;
    };

    void update_badges();
    void apply_column_widths(int tab);
    void delete_download(const QUuid& id, bool from_disk);
    void confirm_clear();
    void show_context_menu(const QPoint& position);

    void s_manager_added(const QUuid& id);
    void s_manager_cleared();
    void s_manager_error(const QUuid& id, const QString& message);
    void s_manager_finished(const QUuid& id);
    void s_manager_meta(const QUuid& id);
    void s_manager_progress(const QUuid& id, float percentage);
    void s_manager_removed(const QUuid& id);
    void s_manager_started(const QUuid& id);
    void s_manager_updated(const QUuid& id);
    void s_manager_waiting(const QUuid& id, const QString& reason);
    void s_file_checked(const QUuid& id, bool exists);

    static QMessageBox::StandardButton run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button);

    models::downloads* model = nullptr;
    models::filters::downloads_filter* proxy = nullptr;
    VDownloadsFileChecker* checker = nullptr;
    QList<tab_badge> badges;
    QHash<uint, QList<int>> column_widths;
    bool tab_pending = false;
    bool pending_video_tab = false;

    QTabBar* tabs = nullptr;
    QToolButton* open_btn = nullptr;
    QToolButton* settings_btn = nullptr;
    QToolButton* clear_btn = nullptr;
    QTableView* downloads = nullptr;
};
