// The set-up of the SIP tests against a network: a private PulseAudio, the test
// server as the main server with its SIP relay, the client registered at it as
// `login`, and a door (door_login, "door-3" unless the test names another)
// registered there too; message boxes are answered "OK" and written down as
// "title | text". A test class derives from it after QObject, sets what it needs of
// the members marked below (and of main_window) and calls its steps from its own
// initTestCase, cleanup and cleanupTestCase.
#pragma once

#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_test_helpers.h"
#include "support/dialog_scope.h"
#include "support/private_pulse.h"
#include "support/sip_door.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <memory>

namespace siptest {

class relay_fixture
{
protected:
    testsupport::private_pulse pulse;
    testsupport::temp_dir dir;
    testsupport::test_server server;
    std::unique_ptr<db::sip::client> facade;
    std::unique_ptr<testsupport::sip_door> door;  // door-3
    QWidget main_window;
    QStringList boxes;  // the texts of the message boxes shown
    std::unique_ptr<testsupport::dialog_scope> answers;
    int relay_port = 0;

    // Set before start(): the door made with the client; where the client's alerts
    // go; whether message boxes are answered here (false: they show); whether the
    // SIP library runs in this process (false: in the SIP process, as the program
    // runs it).
    QString door_login = QStringLiteral("door-3");
    db::sip::client::alert_fn alert = [](QWidget*) {};
    bool answer_boxes = true;
    bool in_process = true;

    // Another door registered at the relay (password "pw-" + user); null when its
    // core does not run.
    std::unique_ptr<testsupport::sip_door> make_door(const QString& user)
    {
        return siptest::make_door(server, dir, user);
    }

    // Starts it all with these cameras; empty when it runs, else why not (the
    // result of the sound server's start in `sound` tells a missing pulseaudio).
    QString start(const QJsonArray& cameras, const QString& login, const QString& secret, int wait,
                  pulse_start* sound)
    {
        *sound = start_pulse(pulse, dir);
        if (*sound != pulse_start::started)
            return QStringLiteral("the private PulseAudio did not start");
        QString error;
        if (!start_main_server(server, dir, cameras, login, secret, error))
            return error;
        relay_port = server.sip_port();
        if (answer_boxes) {
            widgets::dialog_runners runners;
            runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) {
                boxes.append(title + " | " + text);
                return QMessageBox::Ok;
            };
            answers = std::make_unique<testsupport::dialog_scope>(runners);
        }
        facade = start_connected_client(server, dir, login, secret, main_window, alert, wait, error, in_process);
        if (!facade)
            return error;
        door = make_door(door_login);
        if (!door)
            return QStringLiteral("the door's SIP core does not run");
        if (!QTest::qWaitFor([this] { return door->registered(); }, wait))
            return QStringLiteral("the door is not registered after %1 ms").arg(wait);
        return QString();
    }

    // After each test: a call window left open is closed and the call and the door
    // are over.
    void settle(int wait)
    {
        if (IncomingCallWidget* left = facade->call_window())
            left->close();
        QTRY_COMPARE_WITH_TIMEOUT(facade->call_id(), -1, wait);
        QTRY_VERIFY_WITH_TIMEOUT(door->idle(), wait);
    }

    void stop()
    {
        door.reset();
        facade.reset();
        answers.reset();
        db::servers::instance()->remove(QString());
    }
};

} // namespace siptest
