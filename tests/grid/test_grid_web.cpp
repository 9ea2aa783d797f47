#include "api/client.h"
#include "core/logs/record.h"
#include "db/servers.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridView.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace {

// As the program's start does before its application exists (web views share GL contexts).
const int web_engine_prepared =
    testsupport::register_before_application([] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });

QStringList messages_since(qint64 id, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, category))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

// The page requests a server logged (everything under "/account/").
QList<testsupport::logged_request> page_requests(testsupport::test_server& server)
{
    QList<testsupport::logged_request> out;
    for (const testsupport::logged_request& r : server.requests()) {
        if (r.path.startsWith(QLatin1String("/account/")))
            out.append(r);
    }
    return out;
}

// The names of the cookies of a Cookie header, for messages (their values are sessions).
QString cookie_names(const QString& cookie)
{
    QStringList names;
    for (const QString& part : cookie.split(QStringLiteral("; ")))
        names += part.section(QLatin1Char('='), 0, 0);
    return names.join(QStringLiteral(", "));
}

// The value of a script expression on the page (an invalid QVariant when none came).
QVariant script_value(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, testsupport::event_deadline_ms))
        return QVariant();
    return result;
}

void send_mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Records the mouse releases a widget gets (after its children passed them on).
class release_watch : public QObject
{
public:
    explicit release_watch(QWidget* watched) { watched->installEventFilter(this); }
    QList<Qt::MouseButton> buttons;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            buttons.append(static_cast<QMouseEvent*>(event)->button());
        return false;
    }
};

} // namespace

// Maps and plans loading their pages from the test server under a real (virtual)
// display: the form POST with the session cookie of the cell's own server, and the
// page as the user's mouse meets it.
class grid_web_test : public QObject
{
    Q_OBJECT

    testsupport::test_server main_server;
    testsupport::test_server second_server; // on 127.0.0.2: cookies ignore ports
    QString second_ident;

    // A shown cell of its own window, its page loaded.
    bool wait_loaded(VGridWebPage& cell)
    {
        QSignalSpy finished(cell.view(), &QWebEngineView::loadFinished);
        return finished.wait(20000) && finished.first().first().toBool();
    }

    QString session_of(const QString& ident)
    {
        return db::servers::instance()->find(ident)->api()->getSessionID();
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        register_grid_widget_meta_types();
        QVERIFY2(main_server.start(), qPrintable(main_server.error_text()));
        second_server.set_host(QStringLiteral("127.0.0.2"));
        QVERIFY2(second_server.start(), qPrintable(second_server.error_text()));
        QCOMPARE(second_server.base_url().host(), QStringLiteral("127.0.0.2"));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), main_server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        QVERIFY2(db::servers::instance()->add(QStringLiteral("second"), second_server.address(),
                                              QStringLiteral("admin"), QStringLiteral("admin-pass"), failure, {}, {},
                                              5000),
                 qPrintable(failure));
        second_ident = db::servers::instance()->idents().value(1);
        QVERIFY(!second_ident.isEmpty());
        QVERIFY(session_of(QString()) != session_of(second_ident));
    }

    void init()
    {
        QVERIFY(main_server.clear_requests());
        QVERIFY(second_server.clear_requests());
    }

    void a_map_posts_its_bounds_data()
    {
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("bounds") << "[[1,2],[3,4]]" << QByteArray("?bounds=[[1,2],[3,4]]");
        QTest::newRow("no bounds") << "" << QByteArray();
    }

    // The form POST of the map page, with the session as the cookie "PHPSESSIDVLNR".
    void a_map_posts_its_bounds()
    {
        QFETCH(QString, bounds);
        QFETCH(QByteArray, body);
        VGridMap map;
        map.resize(400, 300);
        map.show();
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(map.open(storage::entry_key(QString(), storage::map, 3),
                         std::make_shared<VGridMap::map_data_struct>(bounds)));
        QVERIFY(wait_loaded(map));

        const QList<testsupport::logged_request> requests = page_requests(main_server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        QCOMPARE(requests.first().path, QStringLiteral("/account/map/embed"));
        QCOMPARE(requests.first().body, body);
        QCOMPARE(requests.first().header(QStringLiteral("Content-Type")),
                 QStringLiteral("application/x-www-form-urlencoded"));
        const QString cookie = requests.first().header(QStringLiteral("Cookie"));
        QVERIFY2(cookie.split(QStringLiteral("; ")).contains(QStringLiteral("PHPSESSIDVLNR=") + session_of(QString())),
                 qPrintable(cookie_names(cookie)));
        const QString opening = QStringLiteral("Opening URL: http://127.0.0.1:%1/account/map/embed?%2")
                                    .arg(main_server.port())
                                    .arg(QString::fromLatin1(body));
        const QStringList log = messages_since(mark, logs::category::map);
        QVERIFY2(log.contains(opening), qPrintable(log.join(" | ")));
        QVERIFY(page_requests(second_server).isEmpty());
        QCOMPARE(map.view()->url(), QUrl(QStringLiteral("http://127.0.0.1:%1/account/map/embed").arg(main_server.port())));
    }

    void pages_come_from_the_key_server_data()
    {
        QTest::addColumn<bool>("second");       // keyed to the server on 127.0.0.2
        QTest::addColumn<bool>("is_map");
        QTest::addColumn<QString>("plan_url");  // the plan's page as the record gives it
        QTest::addColumn<QString>("path");
        QTest::newRow("map of the main server") << false << true << "" << "/account/map/embed";
        QTest::newRow("map of the second server") << true << true << "" << "/account/map/embed";
        QTest::newRow("plan of the main server") << false << false << "/account/plan/5" << "/account/plan/5";
        QTest::newRow("plan of the second server") << true << false << "/account/plan/5" << "/account/plan/5";
        QTest::newRow("plan without a leading slash") << true << false << "account/plan/6" << "/account/plan/6";
    }

    // Address and session both come from the key's server; the other server hears
    // nothing.
    void pages_come_from_the_key_server()
    {
        QFETCH(bool, second);
        QFETCH(bool, is_map);
        QFETCH(QString, plan_url);
        QFETCH(QString, path);
        const QString ident = second ? second_ident : QString();
        testsupport::test_server& own = second ? second_server : main_server;
        testsupport::test_server& other = second ? main_server : second_server;

        std::unique_ptr<VGridWebPage> cell;
        if (is_map) {
            cell = std::make_unique<VGridMap>();
            QVERIFY(cell->open(storage::entry_key(ident, storage::map, 3),
                               std::make_shared<VGridMap::map_data_struct>(QStringLiteral("[[1,2],[3,4]]"))));
        } else {
            cell = std::make_unique<VGridPlan>();
            QVERIFY(cell->open(storage::entry_key(ident, storage::plan, 5),
                               std::make_shared<VGridPlan::plan_data_struct>(QStringLiteral("Этаж"), plan_url)));
        }
        cell->resize(400, 300);
        cell->show();
        QVERIFY(wait_loaded(*cell));

        const QList<testsupport::logged_request> requests = page_requests(own);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, path);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        const QString cookie = requests.first().header(QStringLiteral("Cookie"));
        QVERIFY2(cookie.split(QStringLiteral("; ")).contains(QStringLiteral("PHPSESSIDVLNR=") + session_of(ident)),
                 qPrintable(cookie_names(cookie)));
        QVERIFY(!cookie.contains(session_of(second ? QString() : second_ident)));
        QCOMPARE(cell->view()->url(), own.base_url().resolved(QUrl(path)));
        QVERIFY(page_requests(other).isEmpty());
    }

    // A key naming a server the registry does not hold loads nothing anywhere.
    void an_unregistered_server_loads_nothing()
    {
        const QString unknown = QStringLiteral("{0f0f0f0f-0000-4000-8000-00000000beef}");
        VGridMap map;
        map.resize(400, 300);
        map.show();
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(map.open(storage::entry_key(unknown, storage::map, 3),
                         std::make_shared<VGridMap::map_data_struct>(QStringLiteral("[[1,2],[3,4]]"))));
        const QStringList log = messages_since(mark, logs::category::map);
        QVERIFY2(log.contains(QStringLiteral("Server \"%1\" is unavailable").arg(unknown)), qPrintable(log.join(" | ")));
        QVERIFY(map.view()->url().isEmpty());

        // A page loaded afterwards is the only request either server sees.
        VGridPlan plan;
        plan.resize(400, 300);
        plan.show();
        QVERIFY(plan.open(storage::entry_key(), std::make_shared<VGridPlan::plan_data_struct>(
                                                    QStringLiteral("Этаж"), QStringLiteral("/account/plan/9"))));
        QVERIFY(wait_loaded(plan));
        const QList<testsupport::logged_request> requests = page_requests(main_server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, QStringLiteral("/account/plan/9"));
        QVERIFY(page_requests(second_server).isEmpty());
        QVERIFY(map.view()->url().isEmpty());
    }

    // A reset goes back to the bounds the map was opened with.
    void reset_reloads_the_saved_bounds()
    {
        VGridMap map;
        map.resize(400, 300);
        map.show();
        QVERIFY(map.open(storage::entry_key(QString(), storage::map, 3),
                         std::make_shared<VGridMap::map_data_struct>(QStringLiteral("[[1,2],[3,4]]"))));
        QVERIFY(wait_loaded(map));
        map.view_url_changed(QUrl(QStringLiteral("http://127.0.0.1:1/account/map/embed?bounds=[[5,6],[7,8]]")));
        QCOMPARE(map.bounds(), QStringLiteral("[[5,6],[7,8]]"));
        map.reset();
        QCOMPARE(map.bounds(), QStringLiteral("[[1,2],[3,4]]"));
        QVERIFY(wait_loaded(map));
        const QList<testsupport::logged_request> requests = page_requests(main_server);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).body, QByteArray("?bounds=[[1,2],[3,4]]"));
    }

    // Leaving a map deletes its cell without loading its page once more on the way
    // (clearing a grid resets its cells; a map's reset reloads it). Coming back
    // opens the map again.
    void leaving_a_map_loads_nothing()
    {
        VGridView grid;
        grid.resize(500, 400);
        grid.show();
        grid.open_map({}, QString());
        QPointer<VGridMap> map = grid.findChild<VGridMap*>();
        QVERIFY(map);
        QVERIFY(wait_loaded(*map));
        const qint64 mark = testsupport::journal_mark();
        grid.close_view();
        QTRY_VERIFY_WITH_TIMEOUT(map.isNull(), testsupport::event_deadline_ms);
        QCOMPARE(messages_since(mark, logs::category::map).filter(QStringLiteral("Opening URL")), QStringList());

        grid.open_map({}, QString());
        map = grid.findChild<VGridMap*>();
        QVERIFY(map);
        QCOMPARE(messages_since(mark, logs::category::map).filter(QStringLiteral("Opening URL")).size(), 1);
        QVERIFY(wait_loaded(*map));
    }

    // In edit mode presses, double clicks and moves never reach the page; outside
    // it a click does.
    void edit_mode_keeps_the_mouse_from_the_page()
    {
        VGridMap map;
        map.resize(400, 300);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QVERIFY(map.open(storage::entry_key(), std::make_shared<VGridMap::map_data_struct>()));
        QVERIFY(wait_loaded(map));
        QWidget* page = map.view()->focusProxy();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(script_value(map.view()->page(), QStringLiteral("clicks")).toInt(), 0,
                                  testsupport::event_deadline_ms);

        map.set_edit_mode(true);
        const QPoint at(100, 100);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(page, Qt::MiddleButton, Qt::NoModifier, at);
        map.set_edit_mode(false);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, at);
        // Input reaches the page in order: once the last click counts, the ones
        // before it have been handled too.
        QTRY_COMPARE_WITH_TIMEOUT(script_value(map.view()->page(), QStringLiteral("clicks")).toInt(), 1,
                                  testsupport::event_deadline_ms);
        QCOMPARE(script_value(map.view()->page(), QStringLiteral("presses")).toInt(), 1);
    }

    // A right release on the page goes on to the grid (for its menu); the page keeps
    // the others.
    void a_right_release_reaches_the_grid()
    {
        VGridView grid;
        grid.resize(500, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.open_map({}, QString());
        auto* map = grid.findChild<VGridMap*>();
        QVERIFY(map);
        QVERIFY(wait_loaded(*map));
        QWidget* page = map->view()->focusProxy();
        QVERIFY(page);
        release_watch watch(&grid);
        for (const bool edit : {false, true}) {
            map->set_edit_mode(edit);
            watch.buttons.clear();
            QTest::mouseRelease(page, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
            QCOMPARE(watch.buttons, QList<Qt::MouseButton>{Qt::RightButton});
        }
        map->set_edit_mode(false);
        watch.buttons.clear();
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QVERIFY(watch.buttons.isEmpty());
    }

    // In edit mode a right click on the page of a map in a saved view opens the
    // grid's cell menu for that map.
    void a_right_release_on_the_page_opens_the_grid_menu()
    {
        VGridView grid;
        grid.resize(500, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        common::view::cell map_cell;
        map_cell.key = storage::entry_key(QString(), storage::map, 3);
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(1, 1);
        view.cells = {map_cell};
        view.count = 1;
        grid.open_view(sidenav_tags::tag_compound(sidenav_tags::node_tag::private_views_element, 7), view,
                       QDateTime());
        auto* map = qobject_cast<VGridMap*>(grid.widget_at_slot(0));
        QVERIFY(map);
        QVERIFY(wait_loaded(*map));
        grid.set_edit_mode(true);
        QVERIFY(map->edit_mode());
        QWidget* page = map->view()->focusProxy();
        QVERIFY(page);

        QStringList texts;
        QVariant widget;
        QTimer reader;
        reader.setInterval(0);
        connect(&reader, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || menu != grid.context_menu())
                return;
            for (QAction* action : menu->actions())
                texts += action->isSeparator() ? QStringLiteral("-") : action->text();
            widget = menu->property("widget");
            menu->hide();
            reader.stop();
        });
        reader.start();
        QTest::mousePress(page, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
        QTest::mouseRelease(page, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isActive(), 30000);
        QCOMPARE(texts, (QStringList{QStringLiteral("Сбросить положение карты"), QStringLiteral("Удалить")}));
        QCOMPARE(widget.value<VGridWidget*>(), static_cast<VGridWidget*>(map));
    }

    void a_left_drag_on_the_page_data()
    {
        QTest::addColumn<bool>("edit_mode");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("dragged");
        QTest::newRow("edit mode, the drag distance") << true << QApplication::startDragDistance() << true;
        QTest::newRow("edit mode, short of it") << true << QApplication::startDragDistance() - 1 << false;
        QTest::newRow("outside edit mode") << false << QApplication::startDragDistance() << false;
    }

    // In edit mode the page is the cell's drag handle.
    void a_left_drag_on_the_page()
    {
        QFETCH(bool, edit_mode);
        QFETCH(int, distance);
        QFETCH(bool, dragged);
        VGridMap map;
        map.resize(400, 300);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QVERIFY(map.open(storage::entry_key(), std::make_shared<VGridMap::map_data_struct>()));
        QVERIFY(wait_loaded(map));
        QWidget* page = map.view()->focusProxy();
        QVERIFY(page);
        map.set_edit_mode(edit_mode);

        const QPoint start(100, 100);
        send_mouse(page, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        bool seen = false;
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            ran = true;
            seen = VGridWidget::drag_in_progress();
            if (seen) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(qApp, &escape);
            }
        });
        send_mouse(page, QEvent::MouseMove, start + QPoint(0, distance), Qt::NoButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ran, testsupport::event_deadline_ms);
        QCOMPARE(seen, dragged);
        QVERIFY(!VGridWidget::drag_in_progress());
        send_mouse(page, QEvent::MouseButtonRelease, start + QPoint(0, distance), Qt::LeftButton, Qt::NoButton);
    }

    // Drops on the page are the cell's: a camera dropped in edit mode reaches it.
    void drops_on_the_page_are_the_cells()
    {
        VGridMap map;
        map.resize(400, 300);
        map.show();
        QVERIFY(map.open(storage::entry_key(), std::make_shared<VGridMap::map_data_struct>()));
        QVERIFY(wait_loaded(map));
        QWidget* page = map.view()->focusProxy();
        QVERIFY(page);
        map.set_edit_mode(true);
        QSignalSpy dropped(&map, &VGridWidget::data_dropped);
        QVERIFY(page->acceptDrops());
        QMimeData mime;
        mime.setData(QString::fromLatin1(VGridWidget::storage_keys_mime), QByteArray("main/camera/5"));
        // The application hands a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().first().value<storage::entry>().key, storage::entry_key(QString(), storage::camera, 5));
    }
};

VELUNAR_TEST(grid_web_test)
#include "test_grid_web.moc"
