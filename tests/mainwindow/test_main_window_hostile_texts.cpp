// A signed-in program whose every name from the server (cameras, groups, devices,
// reports, alarm screens, views, analytics modules, users) holds tables nested deep:
// no window lays one out as rich text, and the mouse resting anywhere crashes nothing.
#include "content_fixture.h"
#include "hostile_data.h"
#include "mainwindow_fixture.h"

#include "db/servers.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings_ui/SettingsWindow.h"
#include "sidenav/VSideNav.h"
#include "support/rich_text_scan.h"

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>

using namespace contenttest;

namespace {

const QString marker = QStringLiteral("<table>");

// The mouse resting on every row of the tree.
int rest_on_rows(QTreeView* tree)
{
    int rested = 0;
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
        const QRect row = tree->visualRect(index);
        if (!row.isValid() || !tree->viewport()->rect().contains(row.center()))
            continue;
        testsupport::rest_mouse(tree->viewport(), row.center());
        ++rested;
    }
    return rested;
}

// Every combo box of the windows set to its last entry: a box's tool tip names its
// current entry (a server's group, a camera).
void choose_last_entries()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QComboBox* box : window->findChildren<QComboBox*>()) {
            if (box->count() > 1)
                box->setCurrentIndex(box->count() - 1);
        }
    }
}

} // namespace

class main_window_hostile_texts_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { mainwindowtest::clear_registry(); }

    void no_rich_text_from_the_server()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start(hostile_data()), qPrintable(fixture.error));
        account_settings account;
        const QString view_name = testsupport::nested_tables(QStringLiteral("Офис"), 2000);
        QVERIFY(account.load({{"views", views_section({grid_view(7, view_name, 2, 2, {1, 2, 3, 4})})}}));
        MainWindow window(environment_of(account.manager.get()));
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.tree()->expandAll();
        // A clip refused with a status line of nested tables: its reason in the list.
        const QByteArray line = "HTTP/1.1 500 " + testsupport::nested_tables(QStringLiteral("Ответ"), 2000).toUtf8();
        QVERIFY(fixture.server.add_raw_script(
            testsupport::raw_script().expect_head().write(line + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")));
        downloads::manager* downloads = downloads::manager::instance();
        const QUuid clip = downloads->start_download(
            QUrl(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(fixture.server.raw_port())), QString(), false, true,
            false);
        QVERIFY(!clip.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(downloads->get_record(clip).status, downloads::manager::record_status::error, 30000);
        QVERIFY(downloads->get_record(clip).message.contains(QStringLiteral("<table>")));
        choose_last_entries();
        QTest::qWait(50);
        QVERIFY2(testsupport::rich_outside_texts(marker).isEmpty(),
                 qPrintable(testsupport::rich_outside_texts(marker).join(QStringLiteral("; "))));
        QVERIFY(rest_on_rows(window.tree()) > 4);
        // "Мониторинг" and the downloads list: the mouse resting on every control with a
        // tool tip and every row, the scan before each rest.
        int rested = 0;
        for (const auto& open : std::initializer_list<std::function<void()>>{
                 [&] { window.activate_tag(tag(node_tag::monitoring, 0)); },
                 [&] { window.p_top_panel_open_download_manager(); }}) {
            open();
            QTest::qWait(50);
            QVERIFY2(testsupport::rich_outside_texts(marker).isEmpty(),
                     qPrintable(testsupport::rich_outside_texts(marker).join(QStringLiteral("; "))));
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible())
                    rested += testsupport::rest_on_everything(top);
            }
        }
        qInfo().noquote() << QStringLiteral("rested on %1 places of \"Мониторинг\" and the downloads list").arg(rested);
        QVERIFY(rested > 20);

        // The settings window's pages list the servers, cameras and groups.
        SettingsWindow* settings = window.settingsWindow();
        QVERIFY(settings);
        settings->show();
        QTest::qWait(50);
        QVERIFY2(testsupport::rich_outside_texts(marker).isEmpty(),
                 qPrintable(testsupport::rich_outside_texts(marker).join(QStringLiteral("; "))));
        settings->hide();
        downloads->cancel(clip, true);
    }
};

VELUNAR_TEST(main_window_hostile_texts_test)
#include "test_main_window_hostile_texts.moc"
