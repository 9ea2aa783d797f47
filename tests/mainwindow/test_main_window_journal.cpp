// The main window's journal page: shown for cameras with the way back, or taking
// over the live events; signed in to a test server.
#include "../events/journal_fixture.h"
#include "mainwindow_fixture.h"

#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEvents.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/VTopPanel.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QStackedWidget>

namespace {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;


} // namespace

class main_window_journal_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;

    QModelIndexList selected_rows(MainWindow& window)
    {
        return window.tree()->selectionModel()->selectedRows();
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
    }

    void init()
    {
        QString error;
        QVERIFY2(servers.add_a(error), qPrintable(error));
        QVERIFY(journaltest::settle());
        QVERIFY(servers.a.clear_requests());
    }

    void cleanup()
    {
        QVERIFY(journaltest::settle());
        mainwindowtest::clear_registry();
    }

    // One camera with the grid to go back to: the back button, the section, the
    // journal element, that camera alone checked and asked for; no cameras with a
    // way back: nothing; no way back: the queued live events taken over.
    void journal_for_cameras()
    {
        MainWindow window;
        window.resize(1600, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* back = window.findChild<QAbstractButton*>(QStringLiteral("back_btn"));
        auto* section = window.findChild<QAbstractButton*>(QStringLiteral("section_name_btn"));
        QVERIFY(back && section && window.journal());
        const tag before = window.currentTag();
        QVERIFY(journaltest::settle());
        QVERIFY(servers.a.clear_requests());

        const common::camera::ident yard(QString(), 3);
        window.show_journal_for_cameras({yard}, MainWindow::back_main_grid);
        QCOMPARE(window.sections()->currentWidget(), static_cast<QWidget*>(window.journal()));
        QCOMPARE(window.backTarget(), int(MainWindow::back_main_grid));
        QCOMPARE(window.backTag(), before);
        QVERIFY(!back->isHidden());
        QCOMPARE(section->text(), QStringLiteral(" Журнал событий"));
        const QModelIndex journal_row = window.proxy()->mapFromSource(window.model()->index_of(tag(node_tag::journal, 0)));
        QCOMPARE(selected_rows(window), QModelIndexList{journal_row});
        QCOMPARE(window.journal()->checked_cameras(), QVariantList{QVariant::fromValue(yard)});
        QTRY_VERIFY_WITH_TIMEOUT(!journaltest::event_requests(servers.a).isEmpty(), testsupport::event_deadline_ms);
        QVERIFY(journaltest::settle());
        QStringList lists;
        for (const auto& request : journaltest::event_requests(servers.a))
            lists << request.value("CameraIDList") + " " + request.value("Count");
        QVERIFY2(lists.contains(QStringLiteral("[3] 50")), qPrintable(lists.join(" | ")));
        QVERIFY2(!lists.contains(QStringLiteral("[3] 0")), qPrintable(lists.join(" | ")));

        // Again with the page already shown: no show asks, the filter's own request
        // goes out with a page of 50.
        QVERIFY(servers.a.clear_requests());
        const common::camera::ident entry(QString(), 1);
        window.show_journal_for_cameras({entry}, MainWindow::back_main_grid);
        QTRY_COMPARE_WITH_TIMEOUT(journaltest::event_requests(servers.a).size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(journaltest::event_requests(servers.a).first().value("CameraIDList"), QStringLiteral("[1]"));
        QCOMPARE(journaltest::event_requests(servers.a).first().value("Count"), QStringLiteral("50"));

        // No cameras but a way back: nothing changes.
        window.show_journal_for_cameras({}, MainWindow::back_journal);
        QCOMPARE(window.backTarget(), int(MainWindow::back_main_grid));
        QCOMPARE(window.journal()->checked_cameras(), QVariantList{QVariant::fromValue(entry)});

        // No way back: the back button goes, the live events queued while the page
        // was hidden are taken over.
        window.sections()->setCurrentWidget(window.startPage());
        window.journal()->sse_event(QString(), db::events::make_event(
            QJsonDocument(journaltest::event_object(3000, 2, 100, servers.now.toSecsSinceEpoch())), QString()));
        QCOMPARE(window.journal()->unread_count(), 1);
        QSignalSpy unread(window.journal(), &VEvents::unread_event);
        window.show_journal_for_cameras({}, MainWindow::back_none);
        QVERIFY(back->isHidden());
        QCOMPARE(window.backTarget(), int(MainWindow::back_none));
        QCOMPARE(window.journal()->unread_count(), 0);
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread.at(0).at(0).value<size_t>(), size_t(0));
        QVERIFY(window.journal()->events_model()->record_of({QString(), 3000}).highlighted);
        QCOMPARE(window.journal()->checked_cameras().size(), 3);

        // The journal's element opens the page without a way back.
        window.sections()->setCurrentWidget(window.startPage());
        window.onSideNavClicked(journal_row);
        QCOMPARE(window.sections()->currentWidget(), static_cast<QWidget*>(window.journal()));
        QVERIFY(back->isHidden());
        QCOMPARE(window.currentTag(), tag(node_tag::journal, 0));
    }
};

VELUNAR_TEST(main_window_journal_test)
#include "test_main_window_journal.moc"
