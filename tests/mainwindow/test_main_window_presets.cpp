#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "settings/manager.h"
#include "support/dialog_scope.h"
#include "events/VMessages.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListWidget>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

#include <algorithm>
#include <optional>

using namespace contenttest;
using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;

namespace {

const QJsonObject local_views{
    {"priv", QJsonArray{grid_view(5, "Локальный", 2, 2)}},
    {"pub", QJsonArray{grid_view(6, "Общий локальный", 1, 1)}},
    {"selected", QJsonObject{{"type", "none"}, {"ident", 0}}},
    {"templates", QJsonArray()}};
const QJsonObject local_maps{{"list", QJsonArray{map_view(7, "Локальная карта")}}};

QStringList names_of(const sidenav_model& model, node_tag type)
{
    QStringList out;
    for (const auto& element : model.named_data_of_type(type))
        out << element.first;
    return out;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The server copy of views and maps: read at start, applied only when it holds
// anything and is of a known structure; written back after the views are stored.
class main_window_presets_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { clear_registry(); }

    void load_data()
    {
        QTest::addColumn<QJsonValue>("common");
        QTest::addColumn<QJsonValue>("own");
        QTest::addColumn<bool>("server_views");
        QTest::addColumn<QStringList>("priv");
        QTest::addColumn<QStringList>("pub");
        QTest::addColumn<QStringList>("maps");
        QTest::addColumn<QStringList>("warnings"); // parts of the warnings written
        QTest::addColumn<bool>("box");
        const QStringList local_priv{"Локальный"}, local_pub{"Общий локальный"}, local_map{"Локальная карта"};
        const QJsonValue none(QJsonValue::Null);
        QTest::newRow("both null") << none << none << true << local_priv << local_pub << local_map << QStringList()
                                   << false;
        QTest::newRow("private views only")
            << none << QJsonValue(QJsonObject{{"version", 3}, {"views", QJsonArray{grid_view(11, "С сервера", 1, 1)}}})
            << true << QStringList{"С сервера"} << QStringList() << QStringList() << QStringList() << false;
        QTest::newRow("private version newer")
            << QJsonValue(QJsonObject{{"version", 3}, {"views", QJsonArray()}})
            << QJsonValue(QJsonObject{{"version", 5}, {"views", QJsonArray{grid_view(11, "С сервера", 1, 1)}}}) << true
            << local_priv << local_pub << local_map
            << QStringList{"Skipping loading of cloud data: cloud data structure version is newer than applicaton: "
                           "structure version 3/5 (common/private), application version 3"}
            << true;
        QTest::newRow("no common views")
            << QJsonValue(QJsonObject{{"version", 3}}) << QJsonValue(QJsonObject{{"version", 3}}) << true << local_priv
            << local_pub << local_map
            << QStringList{"No \"views\" field found in common server cloud object",
                           "Skipping loading of server cloud data (views/maps) due to invalid structure of private or "
                           "public data object"}
            << false;
        QTest::newRow("version as a string")
            << QJsonValue(QJsonObject{{"version", "9"}, {"views", QJsonArray{grid_view(12, "Строка", 1, 1)}}}) << none
            << true << QStringList() << QStringList{"Строка"} << QStringList() << QStringList() << false;
        QTest::newRow("maps and both lists")
            << QJsonValue(QJsonObject{{"version", 3}, {"views", QJsonArray{grid_view(12, "Общий", 1, 1)}}})
            << QJsonValue(QJsonObject{{"maps", QJsonArray{map_view(13, "Серверная карта")}},
                                      {"version", 3},
                                      {"views", QJsonArray{grid_view(14, "Свой", 1, 1)}}})
            << true << QStringList{"Свой"} << QStringList{"Общий"} << QStringList{"Серверная карта"} << QStringList()
            << false;
        QTest::newRow("server views off")
            << QJsonValue(QJsonObject{{"version", 3}, {"views", QJsonArray{grid_view(12, "Общий", 1, 1)}}}) << none
            << false << local_priv << local_pub << local_map << QStringList() << false;
    }

    void load()
    {
        QFETCH(QJsonValue, common);
        QFETCH(QJsonValue, own);
        QFETCH(bool, server_views);
        QFETCH(QStringList, priv);
        QFETCH(QStringList, pub);
        QFETCH(QStringList, maps);
        QFETCH(QStringList, warnings);
        QFETCH(bool, box);
        const QJsonObject presets{{"public", common}, {"private", QJsonObject{{"admin", own}}}};
        server_fixture fixture;
        QVERIFY2(fixture.start({{"presets.json", QJsonDocument(presets).toJson()}}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({{"views", local_views}, {"maps", local_maps}}, server_views));
        QStringList boxes;
        widgets::dialog_runners runners;
        runners.message = [&boxes](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
            boxes << title + " | " + text + (buttons == QMessageBox::Ok ? " | Ok" : "");
            return QMessageBox::Ok;
        };
        testsupport::dialog_scope scope(runners);
        utils::manual_clock clock;
        QVERIFY(fixture.server.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        MainWindow window(environment_of(account.manager.get(), &clock));

        sidenav_model* model = window.model();
        QCOMPARE(names_of(*model, node_tag::private_views_element), priv);
        QCOMPARE(names_of(*model, node_tag::common_views_element), pub);
        QCOMPARE(names_of(*model, node_tag::maps_and_plans_map), maps);
        const QStringList written = journal_texts(mark, logs::message_level::warning);
        for (const QString& part : warnings) {
            QVERIFY2(std::any_of(written.begin(), written.end(), [&part](const QString& t) { return t.contains(part); }),
                     qPrintable(written.join('\n')));
        }
        // The private object is tested only after the common one passed.
        QVERIFY(std::none_of(written.begin(), written.end(),
                             [](const QString& t) { return t.contains("private server cloud object"); }));
        QCOMPARE(requests_to(fixture.server, "/api/GetAccountPreset").size(), server_views ? 2 : 0);

        clock.advance(MainWindow::environment().cloud_version_box_delay_ms - 1);
        QVERIFY(boxes.isEmpty());
        clock.advance(1);
        const QStringList expected_boxes{
            "Серверные виды и карты | Приложение не поддерживает текущую версию серверных видов и карт.\nДля работы с "
            "серверными видами и картами обновите версию приложения до актуальной | Ok"};
        QCOMPARE(boxes, box ? expected_boxes : QStringList());
        // What the tree shows is what the user file holds.
        const QJsonObject stored = account.stored();
        QCOMPARE(stored.value("views").toObject().value("priv").toArray().size(), priv.size());
        QCOMPARE(stored.value("maps").toObject().value("list").toArray().size(), maps.size());
    }

    // One refused upload loses nothing: the user file keeps the mark, the user is
    // told, and the next start keeps the newer local lists and sends them again
    // instead of taking the server's older copy.
    void refused_upload_is_sent_again()
    {
        const QJsonObject presets{
            {"public", QJsonValue(QJsonValue::Null)},
            {"private",
             QJsonObject{{"admin", QJsonObject{{"version", 3}, {"views", QJsonArray{grid_view(11, "Старый", 1, 1)}}}}}}};
        server_fixture fixture;
        QVERIFY2(fixture.start({{"presets.json", QJsonDocument(presets).toJson()}}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({{"views", views_section({grid_view(11, "Старый", 1, 1)})}}));
        QVERIFY(fixture.server.add_rule(testsupport::rule("/api/SetAccountPreset")
                                            .form("IsPublic", "0")
                                            .error_code(1, "Storage unavailable")
                                            .count(1)));
        {
            MainWindow window(environment_of(account.manager.get()));
            window.create_view(4, tag(node_tag::private_views, 0), QModelIndex(), common::view::grid_config());
            window.finish_views_setup(true, false);
            QCOMPARE(names_of(*window.model(), node_tag::private_views_element), (QStringList{"Старый", "2x2"}));
            QCOMPARE(window.messagesDialog()->history()->count(), 1);
            QVERIFY(window.messagesDialog()->history()->item(0)->text().contains("не сохранены на сервере"));
        }
        QCOMPARE(account.stored().value("views").toObject().value("server_unconfirmed").toBool(), true);

        // The next start signs in again.
        clear_registry();
        QVERIFY2(fixture.add_server(QString()), qPrintable(fixture.error));
        QVERIFY(fixture.server.clear_requests());
        QVERIFY(account.reload());
        MainWindow next(environment_of(account.manager.get()));
        QCOMPARE(names_of(*next.model(), node_tag::private_views_element), (QStringList{"Старый", "2x2"}));
        const QList<testsupport::logged_request> sent = requests_to(fixture.server, "/api/SetAccountPreset");
        QVERIFY(!sent.isEmpty());
        const QJsonObject own = QJsonDocument::fromJson(sent.last().value("Value").toUtf8()).object();
        QCOMPARE(own.value("views").toArray().size(), 2);
        QVERIFY(!account.stored().value("views").toObject().contains("server_unconfirmed"));
        QCOMPARE(next.messagesDialog()->history()->count(), 0);
    }

    // Views the user file cannot take (a file-size limit here; a full disk or a file
    // that cannot be replaced is told the same way): the box of a failed settings save
    // says so, the tree keeps the new view, the server copy gets it, and the file
    // stays as it was.
    void views_the_file_refuses_are_kept_and_sent()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({{"views", views_section({grid_view(11, "Старый", 1, 1)})}}));
        QFile file(account.manager->user_file_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        QStringList boxes;
        widgets::dialog_runners runners;
        runners.message = [&boxes](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << QStringLiteral("%1 %2|%3").arg(int(icon)).arg(title, text);
            return QMessageBox::Ok;
        };
        testsupport::dialog_scope scope(runners);
        MainWindow window(environment_of(account.manager.get()));
        QVERIFY(fixture.server.clear_requests());

        {
            const testsupport::file_size_limit limit(before.size() / 2);
            window.create_view(4, tag(node_tag::private_views, 0), QModelIndex(), common::view::grid_config());
            window.finish_views_setup(true, false);
        }

        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("3 Сохранение настроек|Не удалось сохранить настройки в файл "
                                                         "\"%1\": ошибка записи (")
                                              .arg(account.manager->user_file_path())),
                 qPrintable(boxes.first()));
        QVERIFY2(boxes.first().endsWith(QStringLiteral(".\n\nИзменённые виды остаются в списке, но в файле их нет. "
                                                       "Исправьте причину: следующее изменение видов сохранит их.")),
                 qPrintable(boxes.first()));
        QCOMPARE(names_of(*window.model(), node_tag::private_views_element), (QStringList{"Старый", "2x2"}));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        const QList<testsupport::logged_request> sent = requests_to(fixture.server, "/api/SetAccountPreset");
        QVERIFY(!sent.isEmpty());
        const QJsonObject own = QJsonDocument::fromJson(sent.last().value("Value").toUtf8()).object();
        QCOMPARE(own.value("views").toArray().size(), 2);

        // Once the file takes them again, the next change stores them all.
        window.create_view(4, tag(node_tag::private_views, 0), QModelIndex(), common::view::grid_config());
        window.finish_views_setup(true, false);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(account.stored().value("views").toObject().value("priv").toArray().size(), 3);
    }

    // Closing, or signing out, while the views are still not stored tries the file
    // once more; if it still refuses them, a question says they will be lost, and
    // "Отмена" keeps the program open. Once the file takes them, closing stores them
    // without a question.
    void unstored_views_at_exit_data()
    {
        QTest::addColumn<bool>("sign_out");
        QTest::addColumn<bool>("close_anyway");
        QTest::newRow("close: cancel, then stored") << false << false;
        QTest::newRow("close without the views") << false << true;
        QTest::newRow("sign-out: cancel, then stored") << true << false;
    }

    void unstored_views_at_exit()
    {
        QFETCH(bool, sign_out);
        QFETCH(bool, close_anyway);
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({{"views", views_section({grid_view(11, "Старый", 1, 1)})}}));
        const QString path = account.manager->user_file_path();
        const QByteArray before = file_bytes(path);

        QStringList boxes;
        QStringList questions;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        widgets::dialog_runners runners;
        runners.message = [&boxes](QWidget*, QMessageBox::Icon, const QString& title, const QString&,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << title;
            return QMessageBox::Ok;
        };
        runners.box = [&questions, &answer](QMessageBox* box) {
            QStringList buttons;
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            std::sort(buttons.begin(), buttons.end());
            questions << QStringLiteral("%1 %2|%3|%4")
                             .arg(int(box->icon()))
                             .arg(box->windowTitle(), box->text(), buttons.join(QLatin1Char(',')));
            return int(answer);
        };
        testsupport::dialog_scope scope(runners);
        MainWindow::environment env = environment_of(account.manager.get());
        int restarts = 0;
        env.restart_to_login = [&restarts] { ++restarts; };
        MainWindow window(env);
        window.show();
        // The window's own exit (closing it, signing out) happened when it did.
        const auto exit_window = [&] {
            if (!sign_out)
                return window.close();
            const int earlier = restarts;
            window.p_top_lanel_logout_clicked();
            return restarts > earlier;
        };

        std::optional<testsupport::file_size_limit> limit(std::in_place, before.size() / 2);
        window.create_view(4, tag(node_tag::private_views, 0), QModelIndex(), common::view::grid_config());
        window.finish_views_setup(true, false);
        QCOMPARE(boxes, QStringList{"Сохранение настроек"});

        answer = close_anyway ? QMessageBox::Ok : QMessageBox::Cancel;
        QCOMPARE(exit_window(), close_anyway);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().startsWith(QStringLiteral("2 Сохранение настроек|Изменённые виды не удалось "
                                                             "сохранить в файл \"%1\": ошибка записи (")
                                                  .arg(path)),
                 qPrintable(questions.first()));
        QVERIFY2(questions.first().endsWith(
                     QStringLiteral(".\n\nПосле закрытия они будут потеряны. Нажмите «Отмена», чтобы остаться в "
                                    "программе: когда причина будет исправлена, виды сохранятся при следующем "
                                    "изменении или при закрытии.|Закрыть,Отмена")),
                 qPrintable(questions.first()));
        limit.reset();
        if (close_anyway) {
            QCOMPARE(file_bytes(path), before);
            return;
        }
        QCOMPARE(names_of(*window.model(), node_tag::private_views_element), (QStringList{"Старый", "2x2"}));

        // The cause mended: the exit stores them and asks nothing.
        QVERIFY(exit_window());
        QCOMPARE(questions.size(), 1);
        QCOMPARE(boxes.size(), 1);
        const QJsonArray stored = account.stored().value("views").toObject().value("priv").toArray();
        QCOMPARE(stored.size(), 2);
    }

    void save_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("account administrator") << true;
        QTest::newRow("operator") << false;
    }

    // The private object always goes, compact and keyed "maps", "version",
    // "views"; the common object only for an account administrator.
    void save()
    {
        QFETCH(bool, admin);
        server_fixture fixture;
        QVERIFY2(fixture.start({}, admin), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({{"views", local_views}, {"maps", local_maps}}, false));
        MainWindow window(environment_of(account.manager.get()));
        settings::debug_settings debug = account.manager->debug_settings();
        debug.views.enable_server_views = true;
        account.manager->set_debug_settings(debug);
        QVERIFY(fixture.server.clear_requests());
        window.save_cloud_data();
        QStringList sent;
        for (const testsupport::logged_request& r : requests_to(fixture.server, "/api/SetAccountPreset"))
            sent << r.value("IsPublic");
        QCOMPARE(sent, (admin ? QStringList{"1", "0"} : QStringList{"0"}));
        const testsupport::logged_request own = requests_to(fixture.server, "/api/SetAccountPreset").last();
        const QByteArray value = own.value("Value").toUtf8();
        const QJsonObject object = QJsonDocument::fromJson(value).object();
        QCOMPARE(QJsonDocument(object).toJson(QJsonDocument::Compact), value);
        QCOMPARE(object.keys(), (QStringList{"maps", "version", "views"}));
        QCOMPARE(object.value("version").toInt(), 3);
        QCOMPARE(object.value("views").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Локальный"));
        QCOMPARE(object.value("maps").toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("Локальная карта"));
    }
};

VELUNAR_TEST(main_window_presets_test)
#include "test_main_window_presets.moc"
