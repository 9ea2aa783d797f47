// Reading, writing and diffs of the logging, screens and interface sections of the
// user settings.
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

using settings::user_settings;
using settings::structures::floating_window;

namespace {

QJsonObject parse_interface(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

floating_window window(const char* ident, const QRect& rect, bool maximized = false)
{
    return floating_window(floating_window::view, QString::fromLatin1(ident),
                           settings::geometry(rect, maximized, false));
}

} // namespace

class user_interface_test : public QObject
{
    Q_OBJECT

private slots:
    void logging_rotation_needs_an_object()
    {
        user_settings::logging_ logging;
        logging.read(parse_interface(R"({"rotation": "daily", "enable": true, "max_records": 2.5})"));
        QCOMPARE(logging.rotation.compress, true);
        QCOMPARE(logging.rotation.delete_, true);
        QCOMPARE(logging.rotation.delete_after, 5);
        QCOMPARE(logging.enable, true);
        QCOMPARE(logging.max_records, 5000);

        logging.read(parse_interface(R"({"rotation": {"delete": false, "delete_after": 9}})"));
        QCOMPARE(logging.rotation.delete_, false);
        QCOMPARE(logging.rotation.delete_after, 9);

        const QJsonObject o = logging.write();
        QCOMPARE(o.keys(), (QStringList{"directory", "enable", "max_records", "rotation", "screen_record_camera_id",
                                        "screen_record_enable", "screen_record_fps"}));
        QCOMPARE(o.value("rotation").toObject(), parse_interface(R"({"compress": true, "delete": false, "delete_after": 9})"));
    }

    void screens_grid_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::newRow("grid not an object") << QByteArray(R"({"grid": 3})") << qint64(2) << qint64(2);
        QTest::newRow("width only") << QByteArray(R"({"grid": {"width": 3}})") << qint64(3) << qint64(2);
        QTest::newRow("negative kept as read") << QByteArray(R"({"grid": {"width": 4, "height": -1}})") << qint64(4)
                                               << qint64(-1);
        QTest::newRow("flat keys are not the grid") << QByteArray(R"({"width": 5, "height": 5})") << qint64(2)
                                                    << qint64(2);
    }
    void screens_grid()
    {
        QFETCH(QByteArray, json);
        user_settings::screens_ screens;
        screens.read(QJsonDocument::fromJson(json).object());
        QTEST(screens.width, "width");
        QTEST(screens.height, "height");
        QCOMPARE(screens.write().value("grid").toObject().keys(), (QStringList{"height", "width"}));
    }

    void interface_reading()
    {
        user_settings::ui_ ui;
        ui.floating << window("a", QRect(1, 1, 1, 1));
        ui.geometry.set_dialog_geometry(QStringLiteral("old"), settings::geometry(QRect(1, 2, 3, 4), false, false));
        const QRect default_rect = ui.geometry.main_window.rect;

        ui.read(parse_interface(R"({"floating": [1, {}, "x"]})"));
        QCOMPARE(ui.floating, (QList<floating_window>{floating_window()}));
        QCOMPARE(ui.geometry.main_window.rect, default_rect);
        QCOMPARE(ui.geometry.dialogs.size(), 1); // "geometry" missing: not read at all

        ui.read(parse_interface(R"({"floating": "x", "geometry": {"main_window": {"rect": {"x": 5, "y": 6, "width": 70,
                          "height": 80}}}, "sidenav": {"collapsed": true}})"));
        QVERIFY(ui.floating.isEmpty());
        QCOMPARE(ui.geometry.main_window.rect, QRect(5, 6, 70, 80));
        QVERIFY(ui.geometry.dialogs.isEmpty());
        QCOMPARE(ui.sidenav.collapsed, true);
        QCOMPARE(ui.sidenav.width, qint64(260));

        ui.read(parse_interface(R"({"geometry": {"dialogs": {"login": {"maximized": true}, "bad": 3}}})"));
        QCOMPARE(ui.geometry.dialogs.size(), 2);
        QCOMPARE(ui.geometry.dialog_geometry(QStringLiteral("login")).maximized, true);
        QCOMPARE(ui.geometry.dialog_geometry(QStringLiteral("bad")), settings::geometry());
    }

    void interface_round_trip()
    {
        user_settings::ui_ ui;
        ui.floating << window("tag:common_views_element:4", QRect(10, 20, 300, 200), true);
        ui.geometry.set_dialog_geometry(QStringLiteral("settings"), settings::geometry(QRect(1, 2, 3, 4), true, false));
        ui.sidenav.width = 300;
        const QJsonObject o = ui.write();
        QCOMPARE(o.keys(), (QStringList{"floating", "geometry", "sidenav"}));
        QCOMPARE(o.value("geometry").toObject().keys(), (QStringList{"dialogs", "main_window"}));

        user_settings::ui_ back;
        back.read(o);
        QCOMPARE(back.floating, ui.floating);
        QCOMPARE(back.geometry.dialogs, ui.geometry.dialogs);
        QCOMPARE(back.geometry.main_window, ui.geometry.main_window);
        QVERIFY(back.diff(ui, QString()).isEmpty());
    }

    void dialog_geometry_of_an_unknown_dialog_is_empty()
    {
        const user_settings::ui_::geom_ geom;
        const settings::geometry g = geom.dialog_geometry(QStringLiteral("never"));
        QVERIFY(g.rect.isNull());
        QCOMPARE(g.maximized, false);
        QCOMPARE(g.fullscreen, false);
    }

    void default_main_window_is_centred_on_the_first_screen()
    {
        const QRect screen = QGuiApplication::screens().first()->geometry();
        const settings::geometry g = user_settings::ui_::geom_().main_window;
        QCOMPARE(g.rect, QRect((screen.width() - 1280) / 2, (screen.height() - 720) / 2, 1280, 720));
        QCOMPARE(g.maximized, true);
        QCOMPARE(g.fullscreen, false);
    }

    void floating_window_diffs()
    {
        user_settings::ui_ old_ui;
        old_ui.floating << window("a", QRect(0, 0, 10, 10)) << window("b", QRect(0, 0, 10, 10));

        user_settings::ui_ moved = old_ui;
        moved.floating[1].geometry.rect.moveTo(5, 5);
        QCOMPARE(moved.diff(old_ui, QString()), QStringList{"ui/floating/1/geometry"});

        user_settings::ui_ opened = old_ui;
        opened.floating << window("c", QRect(1, 2, 3, 4), true);
        const QStringList entries = opened.diff(old_ui, QString());
        QCOMPARE(entries.size(), 1 + 4 * 3 + 4 * 2);
        QCOMPARE(entries.at(0), QStringLiteral("ui/floating_views, added 1"));
        QCOMPARE(entries.at(1), QStringLiteral("ui/floating [dump] current/0: fullscreen: 0"));
        QCOMPARE(entries.mid(9, 4), (QStringList{
                                        "ui/floating [dump] current/2: fullscreen: 0",
                                        "ui/floating [dump] current/2: ident:      c",
                                        "ui/floating [dump] current/2: maximized:  1",
                                        R"(ui/floating [dump] current/2: rect:       {"height":4,"width":3,"x":1,"y":2})",
                                    }));
        QCOMPARE(entries.at(13), QStringLiteral("ui/floating [dump] old/0: fullscreen: 0"));

        const QStringList closed = user_settings::ui_().diff(old_ui, QString());
        QCOMPARE(closed.size(), 1 + 4 * 2);
        QCOMPARE(closed.first(), QStringLiteral("ui/floating_views, removed 2"));
        QVERIFY(user_settings::ui_::floating_dump(QStringLiteral("x"), {}).isEmpty());
    }
};

VELUNAR_TEST(user_interface_test)
#include "test_user_interface.moc"
