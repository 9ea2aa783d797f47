#include "core/utils/desktop.h"
#include "downloads/VDownloads.h"
#include "downloads/manager.h"
#include "settings/download.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <memory>

class downloads_window_test : public QObject
{
    Q_OBJECT

private:
    struct box {
        QString title;
        QString text;
    };

    testsupport::test_server server;
    std::unique_ptr<testsupport::temp_dir> folders;
    QList<box> boxes;
    QList<QMessageBox::StandardButton> answers;
    QStringList shown_in_folder;
    QList<QUrl> opened;

    QUrl file_url(const QString& name) const { return server.base_url().resolved(QUrl(QStringLiteral("/files/") + name)); }

    // A finished web download of the test server's installer file.
    QUuid fetch(bool installer)
    {
        downloads::manager* manager = downloads::manager::instance();
        QSignalSpy finished(manager, &downloads::manager::finished);
        const QUrl url = file_url(QStringLiteral("velunar-setup.exe"));
        const QUuid id = installer ? manager->start_download_installer(url)
                                   : manager->start_download(url, QString(), false, true, false);
        if (id.isNull() || !finished.wait(testsupport::event_deadline_ms))
            return QUuid();
        return id;
    }

    static QTableView* table(VDownloads& window) { return window.findChild<QTableView*>(QStringLiteral("downloads")); }
    static QTabBar* tabs(VDownloads& window) { return window.findChild<QTabBar*>(QStringLiteral("tabs")); }
    static QString badge(VDownloads& window, int tab)
    {
        auto* label = qobject_cast<QLabel*>(tabs(window)->tabButton(tab, QTabBar::RightSide));
        return label && label->isVisible() && label->property("badge").toBool() ? label->text() : QString();
    }
    static int row_of(VDownloads& window, const QUuid& id)
    {
        QAbstractItemModel* model = table(window)->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->index(i, 0).data(Qt::UserRole).toUuid() == id)
                return i;
        }
        return -1;
    }

    // Opens the context menu on a row (-1: below the rows), returns its entries and
    // triggers the one named `run` (if any).
    QStringList context_menu(VDownloads& window, int row, const QString& run)
    {
        QTableView* view = table(window);
        const QPoint at = row < 0 ? QPoint(5, view->viewport()->height() - 3)
                                  : view->visualRect(view->model()->index(row, 0)).center();
        QStringList entries;
        QTimer::singleShot(0, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    entries << action->text();
                if (action->text() == run)
                    chosen = action;
            }
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        emit view->customContextMenuRequested(at);
        return entries;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        folders = std::make_unique<testsupport::temp_dir>();
        settings::manager* settings = settings::manager::instance();
        settings->set_current_account(settings::account(server.address(), QStringLiteral("op"), QString()));
        settings::user_settings user = settings->user_settings();
        user.download.path = folders->file(QStringLiteral("Загрузки"));
        // Two stored downloads, loaded when the manager is first made (the first test).
        for (const QDate& day : {QDate(2024, 1, 15), QDate(2024, 2, 1)}) {
            settings::download item;
            item.source = QUrl(QStringLiteral("http://127.0.0.1:1/files/a.bin"));
            item.target = folders->file(day.toString(Qt::ISODate));
            item.added_ts = QDateTime(day, QTime(10, 0));
            user.download.list.append(item);
        }
        settings->set_user_settings(settings->current_account(), user);

        widgets::dialog_runners runners;
        runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton fallback) {
            boxes.append({title, text});
            return answers.isEmpty() ? fallback : answers.takeFirst();
        };
        widgets::dialog_runners::install(runners);
        utils::desktop_calls calls;
        calls.open_url = [this](const QUrl& url) { opened.append(url); return true; };
        calls.show_in_folder = [this](const QString& path) { shown_in_folder.append(path); return true; };
        calls.play_sound = [](const QString&) {};
        utils::set_desktop_calls(calls);
    }

    void init()
    {
        boxes.clear();
        answers.clear();
        shown_in_folder.clear();
        opened.clear();
        if (QByteArray(QTest::currentTestFunction()) != "stored_downloads_sort_by_added_time")
            downloads::manager::instance()->clear();
    }

    // Day-first texts would put 15.01.2024 above 01.02.2024 in descending order.
    void stored_downloads_sort_by_added_time()
    {
        VDownloads window;
        tabs(window)->setCurrentIndex(1);
        QTableView* view = table(window);
        QCOMPARE(view->model()->rowCount(), 2);
        view->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("01.02.2024, 10:00:00"));
        QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("15.01.2024, 10:00:00"));
    }

    void badges_count_new_downloads_until_clicked()
    {
        const QUuid before = fetch(false);
        QVERIFY(!before.isNull());
        VDownloads window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(badge(window, 0), QString());
        QCOMPARE(badge(window, 1), QString());
        QVERIFY(window.styleSheet().contains(QStringLiteral("QLabel[badge=\"true\"]")));

        const QUuid web = fetch(false);
        QVERIFY(!web.isNull());
        QCOMPARE(badge(window, 1), QStringLiteral("1"));
        QCOMPARE(badge(window, 0), QString());
        tabs(window)->setCurrentIndex(1);
        const int row = row_of(window, web);
        QVERIFY(row >= 0);
        QTableView* view = table(window);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
        QCOMPARE(badge(window, 1), QString());

        // A clip counts as another download until its description arrives.
        downloads::manager* manager = downloads::manager::instance();
        QSignalSpy finished(manager, &downloads::manager::finished);
        const QUuid clip = manager->start_download(file_url(QStringLiteral("velunar-setup.exe")), QString(), false,
                                                   true, false);
        QCOMPARE(badge(window, 1), QStringLiteral("1"));
        downloads::manager::metainfo info;
        info.archive_date = QDateTime(QDate(2024, 3, 5), QTime(13, 0));
        info.archive_duration = 60;
        info.camera = common::camera::ident(QString(), 1);
        info.camera_name = QStringLiteral("Вход");
        QVERIFY(manager->set_metainfo(clip, info));
        QTRY_COMPARE_WITH_TIMEOUT(badge(window, 0), QStringLiteral("1"), testsupport::event_deadline_ms);
        QCOMPARE(badge(window, 1), QString());
        QVERIFY(finished.wait(testsupport::event_deadline_ms));

        // The next show opens on the last download's tab.
        window.hide();
        tabs(window)->setCurrentIndex(1);
        window.show();
        QCOMPARE(tabs(window)->currentIndex(), 0);
        QVERIFY(window.focus_download(clip));
        QCOMPARE(table(window)->currentIndex().row(), row_of(window, clip));
    }

    // A clip whose whole file could not take its name (where its folder should be
    // lies a file) is offered from the list: its folder (the temporary one, where the
    // whole file stayed) and "Переместить снова", which moves it once the way is free.
    void failed_move_offered_again()
    {
        downloads::manager* manager = downloads::manager::instance();
        settings::manager* settings = settings::manager::instance();
        const auto use_tmp = [settings](bool on) {
            settings::user_settings user = settings->user_settings();
            user.download.use_tmp = on;
            settings->set_user_settings(settings->current_account(), user);
        };
        use_tmp(true);
        const auto restore = qScopeGuard([use_tmp] { use_tmp(false); });
        const QString blocked = folders->file(QStringLiteral("занято"));
        {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString wanted = QDir(blocked).filePath(QStringLiteral("video-Вход-0503-140709-1m.mp4"));
        QVERIFY(server.add_rule(
            testsupport::rule(QStringLiteral("/files/offered.mp4")).body_size(100000).content_type(QStringLiteral("video/mp4"))));
        QSignalSpy finished(manager, &downloads::manager::finished);
        const QUuid clip = manager->start_download(file_url(QStringLiteral("offered.mp4")), QString(), false, true, false);
        downloads::manager::metainfo info;
        info.archive_date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        info.archive_duration = 60;
        info.camera = common::camera::ident(QString(), 1);
        info.camera_name = QStringLiteral("Вход");
        QVERIFY(manager->set_metainfo(clip, info));
        QVERIFY(manager->move_after(clip, wanted, false));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const downloads::manager::meta_record failed = manager->get_record(clip);
        QCOMPARE(failed.status, downloads::manager::record_status::error);
        QVERIFY2(failed.message.startsWith(QStringLiteral("Не удалось переместить файл: ")), qPrintable(failed.message));
        QCOMPARE(QFileInfo(failed.target).size(), qint64(100000));

        VDownloads window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tabs(window)->setCurrentIndex(0);
        QVERIFY(row_of(window, clip) >= 0);
        QCOMPARE(context_menu(window, row_of(window, clip), QString()),
                 (QStringList{"Открыть", "Показать в папке", "Переместить снова", "Удалить", "Удалить из списка",
                              "Очистить список"}));
        context_menu(window, row_of(window, clip), QStringLiteral("Показать в папке"));
        QCOMPARE(shown_in_folder.last(), failed.target);

        // The way made free: moved, the temporary file gone, the offer too.
        QVERIFY(QFile::remove(blocked));
        finished.clear();
        context_menu(window, row_of(window, clip), QStringLiteral("Переместить снова"));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const downloads::manager::meta_record moved = manager->get_record(clip);
        QCOMPARE(moved.status, downloads::manager::record_status::finished);
        QCOMPARE(moved.target, wanted);
        QCOMPARE(QFileInfo(wanted).size(), qint64(100000));
        QVERIFY(!QFileInfo::exists(failed.target));
        QVERIFY(!context_menu(window, row_of(window, clip), QString()).contains(QStringLiteral("Переместить снова")));
    }

    void installer_row_shows_its_folder()
    {
        const QUuid id = fetch(true);
        QVERIFY(!id.isNull());
        VDownloads window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.focus_download(id));
        const int row = row_of(window, id);
        QVERIFY(row >= 0);
        const QStringList entries = context_menu(window, row, QString());
        QCOMPARE(entries, (QStringList{"Показать в папке", "Удалить", "Удалить из списка", "Очистить список"}));
        QTableView* view = table(window);
        const QPoint cell = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cell); // a double click follows a press
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
        QCOMPARE(shown_in_folder, QStringList{downloads::manager::instance()->get_record(id).target});
        QVERIFY(opened.isEmpty());
    }

    void delete_and_clear()
    {
        const QUuid kept = fetch(false);
        const QUuid gone = fetch(false);
        const QUuid removed = fetch(false);
        QVERIFY(!kept.isNull() && !gone.isNull() && !removed.isNull());
        downloads::manager* manager = downloads::manager::instance();
        const QString kept_path = manager->get_record(kept).target;
        const QString gone_path = manager->get_record(gone).target;
        const QString removed_path = manager->get_record(removed).target;
        VDownloads window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tabs(window)->setCurrentIndex(1);

        // No: nothing changes.
        answers = {QMessageBox::No};
        context_menu(window, row_of(window, kept), QStringLiteral("Удалить"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).title, QStringLiteral("Подтверждение"));
        QCOMPARE(boxes.at(0).text, QStringLiteral("Удалить файл \"%1\" с диска?").arg(kept_path));
        QVERIFY(row_of(window, kept) >= 0);
        QVERIFY(QFileInfo::exists(kept_path));

        // Yes: row, record and file go.
        boxes.clear();
        answers = {QMessageBox::Yes, QMessageBox::Ok};
        context_menu(window, row_of(window, removed), QStringLiteral("Удалить"));
        QCOMPARE(row_of(window, removed), -1);
        QVERIFY(manager->get_record(removed).id.isNull());
        QVERIFY(!QFileInfo::exists(removed_path));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(1).title, QStringLiteral("Удаление файла"));
        QCOMPARE(boxes.at(1).text, QStringLiteral("Удалён файл \"%1\"").arg(removed_path));

        // A file already gone: the row goes, then the error.
        QVERIFY(QFile::remove(gone_path));
        boxes.clear();
        answers = {QMessageBox::Yes, QMessageBox::Ok};
        context_menu(window, row_of(window, gone), QStringLiteral("Удалить"));
        QCOMPARE(row_of(window, gone), -1);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(1).text, QStringLiteral("Ошибка удаления файла \"%1\"").arg(gone_path));

        // Opening a file that is gone.
        QVERIFY(QFile::remove(kept_path));
        boxes.clear();
        VDownloads::open_download(&window, kept, false);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).title, QStringLiteral("Ошибка"));
        QCOMPARE(boxes.at(0).text, QStringLiteral("Не удалось открыть: %1. \nВозможно файл удален.").arg(kept_path));

        // Clearing.
        boxes.clear();
        answers = {QMessageBox::Yes};
        window.findChild<QToolButton*>(QStringLiteral("clear_btn"))->click();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).text, QStringLiteral("Очистить список загрузок?"));
        QCOMPARE(table(window)->model()->rowCount(), 0);
        QVERIFY(manager->records().isEmpty());
    }

    void missing_file_at_construction()
    {
        const QUuid id = fetch(false);
        QVERIFY(!id.isNull());
        QVERIFY(QFile::remove(downloads::manager::instance()->get_record(id).target));
        VDownloads window;
        tabs(window)->setCurrentIndex(1);
        QAbstractItemModel* model = table(window)->model();
        const int row = row_of(window, id);
        QVERIFY(row >= 0);
        // Column 3 of the source is column 2 in the "Основные" tab.
        QTRY_VERIFY_WITH_TIMEOUT(model->index(row, 2).data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("\n\nФайл не найден")),
                                 testsupport::event_deadline_ms);
        QVERIFY(!model->index(row, 2).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void focus_download_failures()
    {
        VDownloads window;
        QTest::ignoreMessage(QtWarningMsg, "focus_download Invalid download ID");
        QVERIFY(!window.focus_download(QUuid()));
        const QUuid unknown = QUuid::createUuid();
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("focus_download \"Download %1 not found\"").arg(unknown.toString())));
        QVERIFY(!window.focus_download(unknown));
    }

    void column_widths_and_state_sort()
    {
        VDownloads window;
        window.resize(1016, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView* view = table(window);
        QCOMPARE(view->viewport()->width(), 1000);
        QHeaderView* header = view->horizontalHeader();
        const QList<int> expected{150, 150, 300, 250};
        QList<int> widths;
        for (int i = 0; i < 4; ++i)
            widths << header->sectionSize(i);
        QCOMPARE(widths, expected);
        window.resize(1200, 400);
        window.hide();
        window.show();
        widths.clear();
        for (int i = 0; i < 4; ++i)
            widths << header->sectionSize(i);
        QCOMPARE(widths, expected);

        header->setSortIndicator(4, Qt::DescendingOrder);
        QCOMPARE(header->sortIndicatorSection(), -1);

        VDownloads narrow;
        narrow.resize(316, 400);
        const int before = table(narrow)->horizontalHeader()->sectionSize(0);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        QCOMPARE(table(narrow)->viewport()->width(), 300);
        QCOMPARE(table(narrow)->horizontalHeader()->sectionSize(0), before);
    }
};

VELUNAR_TEST(downloads_window_test)
#include "test_downloads_window.moc"
