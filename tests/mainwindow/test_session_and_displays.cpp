#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/session_monitor.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

namespace {

// Texts of the core category's records since the mark, "function: text".
QStringList core_records(qint64 since)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::core))
        out << r.function + QStringLiteral(": ") + r.lines.join(QLatin1Char('\n'));
    return out;
}

const QString session_path = QStringLiteral("/org/freedesktop/login1/session/_31");

} // namespace

class session_and_displays_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // logind's Lock and Unlock of the window's session reach the window's journal.
    void session_lock_on_a_private_bus()
    {
        testsupport::temp_dir dir;
        testsupport::private_bus bus;
        QVERIFY(bus.start(dir.path()));
        QDBusConnection logind = QDBusConnection::connectToBus(bus.address, QStringLiteral("logind"));
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService(QString::fromLatin1(session_monitor::logind_service)));
        {
            QDBusConnection window_bus = QDBusConnection::connectToBus(bus.address, QStringLiteral("window"));
            QVERIFY(window_bus.isConnected());

            MainWindow::environment env;
            env.session_bus = window_bus;
            env.session_path = session_path;
            const qint64 mark = testsupport::journal_mark();
            MainWindow window(env);

            // Another session's signals and other interfaces are not ours.
            QVERIFY(logind.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/_32"),
                                                           QString::fromLatin1(session_monitor::session_interface),
                                                           QStringLiteral("Lock"))));
            QVERIFY(logind.send(QDBusMessage::createSignal(session_path, QStringLiteral("org.example.Other"),
                                                           QStringLiteral("Lock"))));
            QVERIFY(logind.send(QDBusMessage::createSignal(
                session_path, QString::fromLatin1(session_monitor::session_interface), QStringLiteral("Lock"))));
            QTRY_VERIFY_WITH_TIMEOUT(core_records(mark).contains(QStringLiteral("session_locked: Session locked")),
                                     testsupport::event_deadline_ms);
            QVERIFY(logind.send(QDBusMessage::createSignal(
                session_path, QString::fromLatin1(session_monitor::session_interface), QStringLiteral("Unlock"))));
            QTRY_VERIFY_WITH_TIMEOUT(core_records(mark).contains(QStringLiteral("session_unlocked: Session unlocked")),
                                     testsupport::event_deadline_ms);
            QCOMPARE(core_records(mark).filter(QStringLiteral("Session ")),
                     (QStringList{"session_locked: Session locked", "session_unlocked: Session unlocked"}));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("window"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }

    // Without a bus, or without logind on it, the window starts and says so once.
    void without_a_bus_or_logind()
    {
        {
            MainWindow::environment env;
            env.session_bus = QDBusConnection(QStringLiteral("not connected"));
            const qint64 mark = testsupport::journal_mark();
            MainWindow window(env);
            QCOMPARE(core_records(mark).filter(QStringLiteral("session lock")),
                     QStringList{"session_monitor: No system bus, the session lock is not followed"});
        }

        testsupport::temp_dir dir;
        testsupport::private_bus bus;
        QVERIFY(bus.start(dir.path()));
        {
            MainWindow::environment env;
            env.session_bus = QDBusConnection::connectToBus(bus.address, QStringLiteral("no logind"));
            QVERIFY(env.session_bus->isConnected());
            const qint64 mark = testsupport::journal_mark();
            MainWindow window(env);
            const QStringList records = core_records(mark).filter(QStringLiteral("session lock"));
            QCOMPARE(records.size(), 1);
            QVERIFY2(records.at(0).startsWith(
                         QStringLiteral("session_monitor: No logind session, the session lock is not followed: ")),
                     qPrintable(records.at(0)));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("no logind"));
    }

    // Screen signals within the delay are one display change.
    void display_changes_are_coalesced()
    {
        utils::manual_clock clock;
        MainWindow::environment env;
        env.clock = &clock;
        env.display_change_delay_ms = 500;
        env.session_bus = QDBusConnection(QStringLiteral("not connected"));
        MainWindow window(env);
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);

        const qint64 mark = testsupport::journal_mark();
        const QString changed = QStringLiteral("display_changed: Display configuration changed");
        emit qGuiApp->screenAdded(screen);
        emit screen->geometryChanged(screen->geometry());
        clock.advance(300);
        emit qGuiApp->screenRemoved(screen);
        QCOMPARE(core_records(mark).count(changed), 0);
        clock.advance(200);
        QCOMPARE(core_records(mark).count(changed), 1);
        clock.advance(1000);
        QCOMPARE(core_records(mark).count(changed), 1);

        // A later change is a change of its own.
        emit screen->geometryChanged(screen->geometry());
        clock.advance(500);
        QCOMPARE(core_records(mark).count(changed), 2);
    }
};

VELUNAR_TEST(session_and_displays_test)
#include "test_session_and_displays.moc"
