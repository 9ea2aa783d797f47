#include "../events/journal_fixture.h"

#include "api/client.h"
#include "core/logs/record.h"
#include "db/events/event.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VZoneControl.h"
#include "grid/zones_model.h"
#include "settings/manager.h"
#include "settings/structures/floating_window.h"
#include "storage/controller.h"
#include "support/test_support.h"
#include "widgets/VFramelessCentralWidget.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <memory>

using floating_record = settings::structures::floating_window;

namespace {

QJsonObject zone(int id, const QString& name, int armed, const QString& status, const QJsonArray& plans = {})
{
    return QJsonObject{{"ID", id}, {"Name", name}, {"IsArmed", armed}, {"Status", status}, {"SchemaIDs", plans}};
}

// "OK" armed, "ALARM" disarmed, "FAULT", "UNKNOWN".
QJsonArray four_zones()
{
    return QJsonArray{zone(1, "Вход", 1, "OK", QJsonArray{5, 9}), zone(2, "Склад", 0, "ALARM"),
                      zone(3, "Двор", 1, "FAULT"), zone(4, "Крыша", 1, "UNKNOWN")};
}

QStringList paths(testsupport::test_server& server)
{
    QStringList out;
    for (const testsupport::logged_request& request : server.requests())
        if (request.path.contains(QLatin1String("Guard"), Qt::CaseInsensitive))
            out << request.path;
    return out;
}

int fetches(testsupport::test_server& server)
{
    return paths(server).count(QStringLiteral("/api/GetGuardZones"));
}

// The boxes the control opened ("title | text") and the answer each gets.
struct answered_boxes {
    QStringList boxes;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList menu_texts;
    QString choose;
    widgets::dialog_runners previous;

    answered_boxes()
    {
        widgets::dialog_runners runners;
        runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << title + QStringLiteral(" | ") + text;
            return answer;
        };
        runners.menu = [this](QMenu* menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                menu_texts << action->text();
                if (action->text() == choose)
                    chosen = action;
            }
            return chosen;
        };
        previous = widgets::dialog_runners::install(runners);
    }
    ~answered_boxes() { widgets::dialog_runners::install(previous); }
};

QPushButton* row_button(VZoneControl& control, const QString& type, uint zone_id)
{
    control.grab(); // the delegates open their buttons while painting
    for (QPushButton* button : control.tree()->findChildren<QPushButton*>())
        if (button->property("type").toString() == type && button->property("zone").toUInt() == zone_id)
            return button;
    return nullptr;
}

QString label_text(VZoneControl& control, const QString& name)
{
    auto* label = control.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

QString label_property(VZoneControl& control, const QString& name, const char* property)
{
    auto* label = control.findChild<QLabel*>(name);
    return label ? label->property(property).toString() : QStringLiteral("<missing>");
}

QString zone_names(const models::zones* model)
{
    QStringList names;
    for (const api::guard_zone& z : model->list())
        names << z.name;
    return names.join(',');
}

} // namespace

// The guard-zone control against test servers: its rows, arming and disarming, the
// reset, the status line, the event stream, the plans menu and its binding.
class zone_control_server_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;
    QString b_ident;

    // The next fetch of the main server answers these zones.
    void force_zones(const QJsonArray& zones, int count = 1)
    {
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/GetGuardZones")
                                       .count(count)
                                       .body(QJsonDocument(zones).toJson(QJsonDocument::Compact),
                                             QStringLiteral("application/json"))));
    }

    std::unique_ptr<VZoneControl> bound_control(const QString& server = QString())
    {
        auto control = std::make_unique<VZoneControl>();
        control->set_server(server);
        control->reload();
        return control;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(servers.dir_a.write("guard_zones.json", QJsonDocument(four_zones()).toJson()));
        QVERIFY(servers.dir_b.write("guard_zones.json",
                                    QJsonDocument(QJsonArray{zone(7, "Ворота", 1, "OK")}).toJson()));
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        QVERIFY2(servers.add_a(error), qPrintable(error));
        b_ident = servers.add_b(error);
        QVERIFY2(!b_ident.isEmpty(), qPrintable(error));
        storage::controller::instance()->add_server(QString());
        common::schema plan;
        plan.id = 5;
        plan.name = QStringLiteral("Этаж 1");
        storage::controller::instance()->add_schemas({plan}, false);
    }

    void init()
    {
        QVERIFY(servers.a.clear_requests());
        settings::manager::instance()->set_extended_debug(false);
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        db::events::manager::instance()->remove_sse_server(QString());
        db::events::manager::instance()->remove_sse_server(b_ident);
        servers.remove_b();
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    // The rows' texts, icons' tool tips, keys and buttons; zones in fault or of
    // unknown state have disabled buttons, and without an alarm so has the reset.
    void zone_rows()
    {
        auto control = bound_control();
        control->resize(600, 400);
        control->show();
        const models::zones* model = control->model();
        QCOMPARE(model->rowCount(), 4);
        const QStringList names{"Зона: Вход", "Зона: Склад", "Зона: Двор", "Зона: Крыша"};
        const QStringList actions{"Снять с охраны", "Поставить на охрану", "Неисправность", "Нет информации"};
        const QStringList tips{"На охране", "Снято с охраны", "Неисправность", "Нет информации"};
        const QStringList keys{"armed", "disarmed", "fault", "unknown"};
        const QList<bool> enabled{true, true, false, false};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(model->index(row, 0).data().toString(), names[row]);
            QCOMPARE(model->index(row, 2).data(models::zones::zone_id_role).toUInt(), uint(row + 1));
            QCOMPARE(model->index(row, 2).data(Qt::ToolTipRole).toString(), tips[row]);
            QVERIFY(!model->index(row, 2).data(Qt::DecorationRole).value<QIcon>().isNull());
            QCOMPARE(model->index(row, 3).data().toString(), actions[row]);
            QCOMPARE(model->index(row, 3).data(models::zones::data_role).toString(), keys[row]);
            QPushButton* button = row_button(*control, QStringLiteral("control"), uint(row + 1));
            QVERIFY(button);
            QCOMPARE(button->text(), actions[row]);
            QCOMPARE(button->isEnabled(), enabled[row]);
        }
        QCOMPARE(model->index(0, 1).data(models::zones::data_role).value<QList<uint>>(), (QList<uint>{5, 9}));
        QVERIFY(row_button(*control, QStringLiteral("schemas"), 1));
        QVERIFY(!row_button(*control, QStringLiteral("schemas"), 2)); // no plans, no button
        QVERIFY(!control->findChild<QPushButton*>("reset_btn")->isEnabled());
        QCOMPARE(control->findChild<QPushButton*>("reset_btn")->text(), QStringLiteral("СБРОС ТРЕВОГ"));
        QCOMPARE(control->findChild<QLabel*>("status_l")->text(), QStringLiteral("Статус зон"));
        // The fixed columns keep their widths, the first takes the rest.
        QTreeView* tree = control->tree();
        QCOMPARE(tree->columnWidth(0), tree->viewport()->width() - VZoneControl::fixed_columns_width);
        QCOMPARE(tree->columnWidth(3), VZoneControl::action_column_width);
    }

    void toggle_zone_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("armed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("requests");
        const QString question = "Снятие с охраны | Вы действительно хотите снять зону с охраны?";
        QTest::newRow("armed, yes") << "OK" << 1 << int(QMessageBox::Yes) << QStringList{question}
                                    << QStringList{"/api/DisarmGuardZone", "/api/GetGuardZones"};
        QTest::newRow("armed, no") << "OK" << 1 << int(QMessageBox::No) << QStringList{question} << QStringList{};
        QTest::newRow("disarmed") << "OK" << 0 << int(QMessageBox::No) << QStringList{}
                                  << QStringList{"/api/ArmGuardZone", "/api/GetGuardZones"};
        QTest::newRow("alert") << "ALARM" << 1 << int(QMessageBox::Yes) << QStringList{} << QStringList{};
        QTest::newRow("fault") << "FAULT" << 1 << int(QMessageBox::Yes) << QStringList{} << QStringList{};
        QTest::newRow("unknown") << "UNKNOWN" << 1 << int(QMessageBox::Yes) << QStringList{} << QStringList{};
    }

    // Arming never asks, disarming asks and goes on only on Yes; the other states do
    // nothing. A request is followed by a fetch.
    void toggle_zone()
    {
        QFETCH(QString, status);
        QFETCH(int, armed);
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, requests);
        answered_boxes answers;
        answers.answer = QMessageBox::StandardButton(answer);
        force_zones(QJsonArray{zone(1, "Вход", armed, status)});
        auto control = bound_control();
        QVERIFY(servers.a.clear_requests());
        control->toggle_zone(1);
        QCOMPARE(answers.boxes, boxes);
        QCOMPARE(paths(servers.a), requests);
        if (!requests.isEmpty())
            QCOMPARE(servers.a.requests().at(0).value("ID"), QStringLiteral("1"));
    }

    void reset_alarms_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("alarm_replies"); // fetches still answered with the alarm
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("warned");
        QTest::newRow("cleared") << int(QMessageBox::Yes) << 1
                                 << QStringList{"/api/ResetGuardAlarm", "/api/GetGuardZones"} << false;
        QTest::newRow("still in alarm") << int(QMessageBox::Yes) << 2
                                        << QStringList{"/api/ResetGuardAlarm", "/api/GetGuardZones"} << true;
        QTest::newRow("answered no") << int(QMessageBox::No) << 1 << QStringList{} << false;
    }

    // With a zone in alarm the reset is offered; Yes posts it and fetches, and a list
    // still in alarm brings the warning.
    void reset_alarms()
    {
        QFETCH(int, answer);
        QFETCH(int, alarm_replies);
        QFETCH(QStringList, requests);
        QFETCH(bool, warned);
        answered_boxes answers;
        answers.answer = QMessageBox::StandardButton(answer);
        force_zones(QJsonArray{zone(1, "Вход", 1, "ALARM")}, alarm_replies);
        auto control = bound_control();
        auto* reset = control->findChild<QPushButton*>("reset_btn");
        QVERIFY(reset->isEnabled());
        QCOMPARE(label_text(*control, "status"), QStringLiteral("ТРЕВОГА"));
        QVERIFY(servers.a.clear_requests());
        QTest::mouseClick(reset, Qt::LeftButton);
        QStringList boxes{"Сброс тревоги | Вы действительно хотите сбросить все тревоги?"};
        if (warned)
            boxes << "Сброс тревоги | По одной или нескольким зонам тревога не сброшена.\nПроверьте показания датчиков!";
        QCOMPARE(answers.boxes, boxes);
        QCOMPARE(paths(servers.a), requests);
        QCOMPARE(reset->isEnabled(), warned || answer != QMessageBox::Yes);
    }

    // A failed fetch keeps the list and still updates the indicator and the status.
    void failed_fetch_keeps_the_list()
    {
        auto control = bound_control();
        QCOMPARE(control->model()->rowCount(), 4);
        control->sse_connection(QString(), true);
        QCOMPARE(label_text(*control, "status"), QStringLiteral("НЕИСПРАВНОСТЬ"));
        QCOMPARE(control->findChild<QLabel*>("sse_status")->toolTip(), QStringLiteral("Соединение установлено"));
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/GetGuardZones").count(1).status(500)));
        control->reload();
        QCOMPARE(fetches(servers.a), 2);
        QCOMPARE(control->model()->rowCount(), 4);
        QVERIFY(!control->is_connected());
        QCOMPARE(control->findChild<QLabel*>("sse_status")->toolTip(), QStringLiteral("Соединение отсутствует"));
        QCOMPARE(label_property(*control, "sse_status", "online"), QStringLiteral("false"));
    }

    void status_line_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("alert and fault") << QStringList{"ALARM", "FAULT"} << true << "alert" << "ТРЕВОГА";
        QTest::newRow("fault") << QStringList{"OK", "FAULT"} << true << "fault" << "НЕИСПРАВНОСТЬ";
        QTest::newRow("connected") << QStringList{"OK", "UNKNOWN"} << true << "ok" << "НОРМА";
        QTest::newRow("zones but no stream") << QStringList{"OK"} << false << "no_connection" << "НЕТ СОЕДИНЕНИЯ";
    }

    void status_line()
    {
        QFETCH(QStringList, states);
        QFETCH(bool, connected);
        QFETCH(QString, state);
        QFETCH(QString, text);
        QJsonArray zones;
        for (int i = 0; i < states.size(); ++i)
            zones.append(zone(i + 1, QStringLiteral("Z%1").arg(i), 1, states[i]));
        force_zones(zones);
        auto control = bound_control();
        control->sse_connection(QString(), connected);
        QCOMPARE(label_text(*control, "status"), text);
        QCOMPARE(label_property(*control, "status", "state"), state);
    }

    // On the event stream: the connection of its server sets indicator and status;
    // a zone event of its server refetches once; a zone alarm (435) or a zone event
    // of another server does not.
    void event_stream()
    {
        db::events::manager* manager = db::events::manager::instance();
        manager->set_enabled(true);
        auto control = bound_control();
        QCOMPARE(control->findChild<QLabel*>("sse_status")->toolTip(), QStringLiteral("Соединение отсутствует"));
        manager->add_sse_server(db::servers::instance()->find(QString()));
        manager->add_sse_server(db::servers::instance()->find(b_ident));
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(servers.b.events_open() >= 1, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(control->is_connected(), testsupport::event_deadline_ms);
        QCOMPARE(control->findChild<QLabel*>("sse_status")->toolTip(), QStringLiteral("Соединение установлено"));
        QCOMPARE(label_text(*control, "status"), QStringLiteral("НЕИСПРАВНОСТЬ"));
        QVERIFY(servers.a.clear_requests());

        const auto push = [](testsupport::test_server& server, quint64 id, int subject) {
            const QJsonObject object = journaltest::event_object(id, 1, subject, QDateTime::currentSecsSinceEpoch());
            return server.events_push("data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n");
        };
        QVERIFY(push(servers.a, 9001, 431) >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(fetches(servers.a), 1, testsupport::event_deadline_ms);

        QSignalSpy delivered(manager, &db::events::manager::sse_event);
        QVERIFY(push(servers.a, 9002, 435) >= 1);
        QVERIFY(push(servers.b, 9003, 431) >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(delivered.size() >= 2, testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        QCOMPARE(fetches(servers.a), 1);
        QVERIFY(push(servers.a, 9004, 423) >= 1); // a marker: the next zone event of its own
        QTRY_COMPARE_WITH_TIMEOUT(fetches(servers.a), 2, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(delivered.size() >= 3, testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        QCOMPARE(fetches(servers.a), 2);
        manager->remove_sse_server(QString());
        manager->remove_sse_server(b_ident);
    }

    // Plans [5, 9] with 9 unknown: one entry and a warning; choosing it asks for the
    // plan. Extended debug shows the plan's number and server, and the zone's details
    // without a request.
    void plans_menu()
    {
        answered_boxes answers;
        answers.choose = QStringLiteral("Этаж 1");
        auto control = bound_control();
        QSignalSpy plans(control.get(), &VZoneControl::open_floating_plan);
        const qint64 mark = testsupport::journal_mark();
        control->show_schemas_menu(1, QPoint(10, 10));
        QCOMPARE(answers.menu_texts, QStringList{"Этаж 1"});
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans.first().first().value<storage::entry_key>(), storage::entry_key(QString(), storage::plan, 5));
        bool warned = false;
        for (const logs::record& record : testsupport::journal_records_since(mark, logs::category::zones))
            warned = warned
                     || (record.function == QLatin1String("s_schemas_button_clicked")
                         && record.lines.join('\n') == QStringLiteral("Schema with ID 9 (server \"\") was not found"));
        QVERIFY(warned);

        answers.menu_texts.clear();
        control->show_schemas_menu(2, QPoint(10, 10)); // no plans: no menu
        QVERIFY(answers.menu_texts.isEmpty());
        QCOMPARE(plans.size(), 1);

        const int before = fetches(servers.a);
        QCOMPARE(control->model()->index(0, 0).data(models::zones::details_role).toString(), QString());
        settings::manager::instance()->set_extended_debug(true);
        QTRY_COMPARE_WITH_TIMEOUT(control->model()->index(0, 0).data(models::zones::details_role).toString(),
                                  QStringLiteral("ID 1, на охране"), testsupport::event_deadline_ms);
        QCOMPARE(fetches(servers.a), before);
        control->show_schemas_menu(1, QPoint(10, 10));
        QCOMPARE(answers.menu_texts, QStringList{"Этаж 1 (5 @ main)"});
    }

    // The floating record names the main server "main"; restoring it lists the main
    // server's zones, a second server's record its own. A bound control given another
    // server, as a call or as a grid's reopened cell, shows and saves that one.
    void binding_and_records()
    {
        auto control = bound_control();
        control->resize(500, 300);
        control->show();
        const floating_record saved = control->save();
        QCOMPARE(saved.type, int(floating_record::guard_monitor));
        QCOMPARE(saved.ident, QStringLiteral("server:main"));

        VZoneControl restored;
        restored.restore(saved);
        QCOMPARE(restored.server(), QString());
        QCOMPARE(zone_names(restored.model()), QStringLiteral("Вход,Склад,Двор,Крыша"));

        VZoneControl second;
        second.restore(floating_record(floating_record::guard_monitor, "server:" + b_ident, {}));
        QCOMPARE(second.server(), b_ident);
        QCOMPARE(zone_names(second.model()), QStringLiteral("Ворота"));

        control->set_server(b_ident);
        QCOMPARE(zone_names(control->model()), QStringLiteral("Ворота"));
        QCOMPARE(control->save().ident, "server:" + b_ident);
        QCOMPARE(control->data().key.server, b_ident);

        const int before = fetches(servers.a);
        control->open(storage::entry_key(QString(), storage::zone_control, 0), nullptr);
        QCOMPARE(zone_names(control->model()), QStringLiteral("Вход,Склад,Двор,Крыша"));
        QCOMPARE(control->save().ident, QStringLiteral("server:main"));
        QCOMPARE(fetches(servers.a), before + 1);
        control->set_server(QString()); // the same server: nothing
        QCOMPARE(fetches(servers.a), before + 1);
    }

    // A control shown in its floating window fetches its zones once the show is
    // done. The fetch waits in a nested event loop; made inside the show, it let the
    // window's other children go while Qt still walked the list it took of them: a
    // slow reply let the frame's single shot for its masks fire and go, and the show
    // went on through freed memory.
    void first_fetch_after_the_show()
    {
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/GetGuardZones")
                                       .count(1)
                                       .delay(VFramelessCentralWidget::mask_delay_ms * 3)
                                       .body(QJsonDocument(four_zones()).toJson(QJsonDocument::Compact),
                                             QStringLiteral("application/json"))));
        QPointer<VZoneControl> control(new VZoneControl);
        control->set_server(QString());
        control->resize(600, 400);
        VFramelessDialog::show(control, nullptr);
        QVERIFY(control->isVisible());
        // Nothing fetched yet (asking the server now would run the event loop).
        QCOMPARE(control->model()->rowCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(zone_names(control->model()), QStringLiteral("Вход,Склад,Двор,Крыша"),
                                  testsupport::event_deadline_ms);
        QCOMPARE(fetches(servers.a), 1);
        delete control->window();
        QVERIFY(!control);
    }

    // Zone events while a fetch waits give exactly one more fetch, and its reply is
    // the one shown.
    void reloads_never_nest()
    {
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/GetGuardZones")
                                       .count(1)
                                       .delay(3000)
                                       .body(QJsonDocument(QJsonArray{zone(1, "Старая", 1, "OK")})
                                                 .toJson(QJsonDocument::Compact),
                                             QStringLiteral("application/json"))));
        VZoneControl control;
        control.set_server(QString());
        auto zone_event = std::make_shared<db::events::event>();
        zone_event->subject_id = 424;
        QTimer::singleShot(50, &control, [&control, zone_event] {
            control.sse_event(QString(), zone_event);
            control.sse_event(QString(), zone_event);
        });
        control.reload();
        QCOMPARE(fetches(servers.a), 2);
        QCOMPARE(zone_names(control.model()), QStringLiteral("Вход,Склад,Двор,Крыша"));
    }
};

VELUNAR_TEST(zone_control_server_test)
#include "test_zone_control_server.moc"
