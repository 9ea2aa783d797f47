#include "core/utils/constants.h"
#include "core/utils/desktop.h"
#include "core/utils/sound_player.h"
#include "journal_watch.h"
#include "support/fake_file_manager.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtMultimedia/QSoundEffect>
#include <QtTest/QtTest>

namespace {

struct recorded_desktop {
    QStringList calls;
    bool show_works = true;
    bool open_works = true;

    utils::desktop_calls calls_object()
    {
        utils::desktop_calls c = utils::default_desktop_calls(); // the real sound player
        c.open_url = [this](const QUrl& url) {
            calls << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
            return open_works;
        };
        c.show_in_folder = [this](const QString& path) {
            calls << QStringLiteral("show ") + path;
            return show_works;
        };
        return c;
    }
};

QList<QSoundEffect*> sound_effects()
{
    return QCoreApplication::instance()->findChildren<QSoundEffect*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TestDesktopHelpers : public QObject
{
    Q_OBJECT

    recorded_desktop desktop;
    utils::desktop_calls saved;

private slots:
    void init()
    {
        desktop = recorded_desktop{};
        saved = utils::set_desktop_calls(desktop.calls_object());
    }

    void cleanup() { utils::set_desktop_calls(saved); }

    void open_path_data()
    {
        QTest::addColumn<QString>("name"); // in the temporary folder; "" the folder itself
        QTest::addColumn<bool>("in_folder");
        QTest::addColumn<bool>("select_item");
        QTest::addColumn<bool>("show_works");
        QTest::addColumn<bool>("open_works");
        QTest::addColumn<QStringList>("calls"); // %1 = the folder
        QTest::addColumn<QStringList>("log");   // %1 = the folder

        QTest::newRow("missing path") << "absent.txt" << true << true << true << true << QStringList{}
                                      << QStringList{"warning: Path does not exist: \"%1/absent.txt\""};
        QTest::newRow("shown selected") << "clip.mp4" << true << true << true << true
                                        << QStringList{"show %1/clip.mp4"} << QStringList{};
        QTest::newRow("no file manager, folder opened")
            << "clip.mp4" << true << true << false << true
            << QStringList{"show %1/clip.mp4", "open file://%1"}
            << QStringList{"warning: Failed to show in file manager: \"%1/clip.mp4\""};
        QTest::newRow("folder of the file") << "clip.mp4" << true << false << true << true
                                            << QStringList{"open file://%1"} << QStringList{};
        QTest::newRow("the file itself") << "clip.mp4" << false << true << true << true
                                         << QStringList{"open file://%1/clip.mp4"} << QStringList{};
        QTest::newRow("a folder") << "" << false << false << true << true << QStringList{"open file://%1"}
                                  << QStringList{};
        QTest::newRow("opening fails") << "clip.mp4" << false << false << true << false
                                       << QStringList{"open file://%1/clip.mp4"}
                                       << QStringList{"warning: Failed to optn path: \"%1/clip.mp4\""};
    }

    void open_path()
    {
        QFETCH(QString, name);
        QFETCH(bool, in_folder);
        QFETCH(bool, select_item);
        QFETCH(bool, show_works);
        QFETCH(bool, open_works);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, log);

        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("clip.mp4"), "data"));
        const QString folder = QFileInfo(dir.path()).absoluteFilePath();
        desktop.show_works = show_works;
        desktop.open_works = open_works;

        journal_watch watch;
        utils::open_path(name.isEmpty() ? folder : folder + QLatin1Char('/') + name, in_folder, select_item);
        for (QString& c : calls)
            c = c.arg(folder);
        for (QString& l : log)
            l = l.arg(folder);
        QCOMPARE(desktop.calls, calls);
        QCOMPARE(watch.texts(QStringLiteral("open_path")), log);
    }

    void open_url_is_tolerant()
    {
        utils::open_url(QStringLiteral("http://example.com/a b?q=1"));
        QCOMPARE(desktop.calls, QStringList{QStringLiteral("open http://example.com/a%20b?q=1")});
    }

    void restart_codes_end_the_event_loop_data()
    {
        QTest::addColumn<bool>("to_login");
        QTest::addColumn<int>("code");
        QTest::newRow("to login") << true << 175;
        QTest::newRow("restart") << false << 176;
    }

    void restart_codes_end_the_event_loop()
    {
        QFETCH(bool, to_login);
        QFETCH(int, code);
        // The application's own loop, as in the program (it also clears the
        // exit request again for the tests that follow).
        QTimer::singleShot(0, qApp, to_login ? &utils::restart_to_login : &utils::restart_application);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), code);
    }

    // No audio output here: playing must return at once and never crash. The sound
    // goes to the process-wide player (a child of the application), whose one sound
    // effect lives on its own thread; test_sound_player tests the player itself
    // (local files, a missing file, bursts).
    void alarm_sound_plays_or_logs()
    {
        journal_watch watch;
        utils::play_alarm_sound();
        QVERIFY(watch.texts(QStringLiteral("play_alarm_sound")).isEmpty());
        QFile sound(utils::alarm_sound_path);
        QVERIFY(sound.open(QIODevice::ReadOnly));
        const QByteArray wav = sound.readAll();
        QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
        QVERIFY(wav.size() < 64 * 1024);

        utils::sound_player* player = utils::sound_player::instance();
        QVERIFY(player);
        QCOMPARE(player->parent(), QCoreApplication::instance());
        QCOMPARE(player->last_source(), QUrl(QStringLiteral("qrc:/sounds/alarm.wav")));
        QVERIFY(sound_effects().isEmpty());
        // A burst meanwhile starts nothing more.
        const qint64 before = player->not_started();
        for (int i = 0; i < 1000; ++i)
            utils::play_alarm_sound();
        QCOMPARE(player->not_started(), before + 1000);
        QTest::qWait(50); // let the audio back end answer (or fail) without crashing
        QVERIFY(sound_effects().isEmpty());
    }

    void file_manager_is_asked_over_dbus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("clip.mp4"), "data"));
        testsupport::private_bus bus;
        QVERIFY(bus.start(dir.path()));

        QDBusConnection caller = QDBusConnection::connectToBus(bus.address, QStringLiteral("caller"));
        QVERIFY(caller.isConnected());
        // Nobody owns the name yet and nothing is activatable: no answer.
        QVERIFY(!utils::show_items_over_dbus(caller, dir.file(QStringLiteral("clip.mp4"))));

        // The file manager answers on its own thread, as another process would.
        QThread service_thread;
        testsupport::fake_file_manager manager;
        manager.moveToThread(&service_thread);
        service_thread.start();
        QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        QVERIFY(utils::show_items_over_dbus(caller, dir.file(QStringLiteral("clip.mp4"))));
        QCOMPARE(manager.shown(),
                 (QStringList{QUrl::fromLocalFile(QFileInfo(dir.file(QStringLiteral("clip.mp4"))).absoluteFilePath())
                                  .toString(),
                              QStringLiteral("startup:")}));

        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        service_thread.quit();
        QVERIFY(service_thread.wait(testsupport::event_deadline_ms));

        QVERIFY(!utils::show_items_over_dbus(QDBusConnection(QStringLiteral("not connected")), dir.file("clip.mp4")));
    }
};

VELUNAR_TEST(TestDesktopHelpers)
#include "test_desktop.moc"
