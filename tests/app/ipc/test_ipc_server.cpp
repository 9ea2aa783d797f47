#include "app/ipc/ipc_client.h"
#include "app/ipc/ipc_server.h"
#include "ipc_test_support.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using ipctest::fake_peer;
using ipctest::frame;

namespace {

QJsonObject account_object(const QString& login, const QString& password = QStringLiteral("cGFzcw"),
                           const QString& server = QStringLiteral("https://cloud.example.ru"))
{
    return {{QStringLiteral("login"), login},
            {QStringLiteral("password"), password},
            {QStringLiteral("server"), server}};
}

QByteArray change_user(const QJsonObject& account, const QString& action = QStringLiteral("change_user"))
{
    return frame(QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("account"), account}});
}

QByteArray app_ready(const QString& action = QStringLiteral("app_ready"))
{
    return frame(QJsonObject{{QStringLiteral("action"), action}});
}

QJsonObject load_profile(const QJsonObject& account)
{
    return {{QStringLiteral("action"), QStringLiteral("load_profile")}, {QStringLiteral("account"), account}};
}

const QJsonObject probe_account = account_object(QStringLiteral("probe"));

} // namespace

class ipc_server_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<ipctest::socket_sandbox> sandbox;
    QString name;
    // Where the server's socket is.
    QString path;
    std::unique_ptr<utils::ipc::ipc_server> server;

    // Hands the server an account and asks for it back: once its answer is in, every
    // frame the peer sent before has been handled. Returns the frames that arrived
    // before that answer, or fails.
    QList<QJsonObject> frames_before_probe(fake_peer& peer)
    {
        const int before = peer.frames().size();
        peer.send(change_user(probe_account) + app_ready());
        QList<QJsonObject> frames;
        const bool answered = QTest::qWaitFor(
            [&] {
                frames = peer.frames();
                return frames.size() > before && frames.last() == load_profile(probe_account);
            },
            testsupport::event_deadline_ms);
        if (!answered)
            return {QJsonObject{{QStringLiteral("error"), QStringLiteral("no answer to the probe")}}};
        frames.removeLast();
        return frames;
    }

private slots:
    void init()
    {
        sandbox = std::make_unique<ipctest::socket_sandbox>();
        name = testsupport::unique_socket_name();
        path = sandbox->own_path(name);
        server = std::make_unique<utils::ipc::ipc_server>(nullptr, name);
    }

    void cleanup()
    {
        server.reset();
        sandbox.reset();
    }

    // The account one run hands over goes to the next run's first "app_ready" only.
    void account_goes_to_the_next_run_once()
    {
        const QJsonObject bob = account_object(QStringLiteral("bob"));
        ipctest::message_capture messages;
        {
            fake_peer ending_run(path);
            QVERIFY(ending_run.is_connected());
            ending_run.send(change_user(bob));
            QTRY_VERIFY_WITH_TIMEOUT(messages.lines().contains(
                QStringLiteral("debug: IPC server holds account bob@https://cloud.example.ru")),
                                     testsupport::event_deadline_ms);
            QVERIFY(ending_run.received.isEmpty());
        }

        fake_peer next_run(path);
        QVERIFY(next_run.is_connected());
        // Connected, but nothing asked yet.
        QTest::qWait(100);
        QVERIFY(next_run.received.isEmpty());

        next_run.send(app_ready());
        QVERIFY(next_run.wait_for_frames(1));
        QCOMPARE(next_run.frames(), QList<QJsonObject>{load_profile(bob)});
        const QByteArray answer = next_run.received;

        next_run.send(app_ready());
        QCOMPARE(frames_before_probe(next_run), QList<QJsonObject>{load_profile(bob)});
        QVERIFY(next_run.received.startsWith(answer));
        QCOMPARE(messages.count(QStringLiteral("debug: IPC server sends account bob@https://cloud.example.ru")), 1);
    }

    void action_names_in_any_case_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("ready");
        QTest::newRow("upper case") << "CHANGE_USER" << "APP_READY";
        QTest::newRow("mixed case") << "Change_User" << "App_Ready";
    }

    void action_names_in_any_case()
    {
        QFETCH(QString, change);
        QFETCH(QString, ready);
        const QJsonObject bob = account_object(QStringLiteral("bob"));
        fake_peer peer(path);
        peer.send(change_user(bob, change));
        peer.send(app_ready(ready));
        QVERIFY(peer.wait_for_frames(1));
        QCOMPARE(peer.frames(), QList<QJsonObject>{load_profile(bob)});
    }

    void no_answer_without_an_account_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("nothing handed over") << QByteArray();
        QTest::newRow("empty login") << change_user(account_object(QString()));
        QTest::newRow("unknown action")
            << frame(QJsonObject{{QStringLiteral("action"), QStringLiteral("change_users")},
                                 {QStringLiteral("account"), account_object(QStringLiteral("bob"))}});
        QTest::newRow("no account object")
            << frame(QJsonObject{{QStringLiteral("action"), QStringLiteral("change_user")},
                                 {QStringLiteral("account"), QStringLiteral("bob")}});
    }

    void no_answer_without_an_account()
    {
        QFETCH(QByteArray, before);
        fake_peer peer(path);
        peer.send(before + app_ready());
        QCOMPARE(frames_before_probe(peer), QList<QJsonObject>());
    }

    void frames_in_one_write_are_all_handled()
    {
        const QJsonObject bob = account_object(QStringLiteral("bob"));
        fake_peer peer(path);
        peer.send(change_user(bob) + app_ready() + app_ready());
        QCOMPARE(frames_before_probe(peer), QList<QJsonObject>{load_profile(bob)});
    }

    void frame_split_over_writes_is_assembled_data()
    {
        QTest::addColumn<int>("chunk_size");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("chunks across the length fields") << 3;
        QTest::newRow("chunks across frames") << 37;
    }

    void frame_split_over_writes_is_assembled()
    {
        QFETCH(int, chunk_size);
        const QJsonObject bob = account_object(QStringLiteral("bob"));
        ipctest::message_capture messages;
        fake_peer peer(path);
        peer.send_in_chunks(change_user(bob) + app_ready(), chunk_size);
        QVERIFY(peer.wait_for_frames(1));
        QCOMPARE(peer.frames(), QList<QJsonObject>{load_profile(bob)});
        // The chunks did arrive apart.
        QVERIFY(messages.count(QStringLiteral("warning: Bad, incomplete client JSON or not an object")) > 0);
    }

    // Two runs whose frames arrive interleaved, each cut inside a length field or a body.
    void connections_keep_their_own_frames()
    {
        const QJsonObject alice = account_object(QStringLiteral("alice"));
        const QJsonObject bob = account_object(QStringLiteral("bob"));
        const QByteArray from_a = change_user(alice) + app_ready();
        const QByteArray from_b = change_user(bob) + app_ready();
        fake_peer a(path);
        fake_peer b(path);
        a.send_in_chunks(from_a.left(2), 1);
        b.send_in_chunks(from_b.left(20), 1);
        a.send_in_chunks(from_a.mid(2), 1);
        QVERIFY(a.wait_for_frames(1));
        b.send_in_chunks(from_b.mid(20), 1);
        QVERIFY(b.wait_for_frames(1));
        QCOMPARE(a.frames(), QList<QJsonObject>{load_profile(alice)});
        QCOMPARE(b.frames(), QList<QJsonObject>{load_profile(bob)});
    }

    void bad_body_is_dropped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("not JSON") << frame(QByteArray("{\"action\":"));
        QTest::newRow("an array") << frame(QByteArray("[\"app_ready\"]"));
        QTest::newRow("text shorter than the body")
            << QByteArray(ipctest::be32(12) + ipctest::be32(2) + QByteArray("{}") + QByteArray(6, '\0'));
        QTest::newRow("text longer than the body")
            << QByteArray(ipctest::be32(6) + ipctest::be32(200) + QByteArray("{}"));
        QTest::newRow("null byte array") << QByteArray(ipctest::be32(4) + ipctest::be32(0xFFFFFFFF));
    }

    void bad_body_is_dropped()
    {
        QFETCH(QByteArray, bad);
        ipctest::message_capture messages;
        fake_peer peer(path);
        peer.send(bad);
        // The frames after it are read as before.
        QCOMPARE(frames_before_probe(peer), QList<QJsonObject>());
        QCOMPARE(messages.count(QStringLiteral("warning: Bad, incomplete client JSON or not an object")), 1);
        QVERIFY(peer.is_connected());
    }

    void length_out_of_range_closes_the_connection_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::newRow("just beyond the limit") << quint32(utils::ipc::ipc_base::max_body_size + 1);
        QTest::newRow("largest signed") << quint32(0x7FFFFFFF);
        QTest::newRow("negative") << quint32(0xFFFFFFFF);
        QTest::newRow("shorter than a byte array") << quint32(3);
        QTest::newRow("zero") << quint32(0);
    }

    void length_out_of_range_closes_the_connection()
    {
        QFETCH(quint32, length);
        fake_peer peer(path);
        peer.send(ipctest::be32(length) + QByteArray(64, 'x'));
        QTRY_VERIFY_WITH_TIMEOUT(!peer.is_connected(), testsupport::event_deadline_ms);
        QVERIFY(peer.received.isEmpty());

        // The next run is served as ever.
        fake_peer next(path);
        QCOMPARE(frames_before_probe(next), QList<QJsonObject>());
    }

    void largest_body_is_accepted()
    {
        const QByteArray head = "{\"account\":{\"login\":\"bob\",\"password\":\"";
        const QByteArray tail = "\",\"server\":\"s\"},\"action\":\"change_user\"}";
        const int padding = utils::ipc::ipc_base::max_body_size - 4 - head.size() - tail.size();
        const QByteArray password(padding, 'p');
        fake_peer peer(path);
        peer.send(frame(head + password + tail) + app_ready());
        QVERIFY(peer.wait_for_frames(1));
        QCOMPARE(peer.frames(), QList<QJsonObject>{load_profile(account_object(
                                    QStringLiteral("bob"), QString::fromLatin1(password), QStringLiteral("s")))});
    }

    // Other users may not connect: the socket is the owner's alone, whatever the umask.
    void socket_is_for_its_owner_only()
    {
        server.reset();
        const mode_t previous = ::umask(0);
        server = std::make_unique<utils::ipc::ipc_server>(nullptr, name);
        ::umask(previous);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(S_IRWXU));
        QCOMPARE(status.st_uid, ::getuid());
    }

    void peer_of_another_user_is_dropped_data()
    {
        QTest::addColumn<bool>("uid_known");
        QTest::addColumn<QString>("message");
        const uid_t other = ::geteuid() + 1;
        QTest::newRow("another user")
            << true << QString("critical: IPC client of user %1 refused, closing the connection").arg(other);
        QTest::newRow("user unknown") << false
                                      << "critical: IPC client of an unknown user refused, closing the connection";
    }

    // The first connection is said to be another user's: it is dropped unread, and
    // the next, of this user, finds nothing it handed over.
    void peer_of_another_user_is_dropped()
    {
        QFETCH(bool, uid_known);
        QFETCH(QString, message);
        server.reset();
        int connections = 0;
        server = std::make_unique<utils::ipc::ipc_server>(
            nullptr, name, [&connections, uid_known](qintptr descriptor) -> std::optional<uid_t> {
                if (++connections > 1)
                    return utils::ipc::peer_uid(descriptor);
                if (!uid_known)
                    return std::nullopt;
                return ::geteuid() + 1;
            });
        ipctest::message_capture messages;
        const QJsonObject eve = account_object(QStringLiteral("eve"));
        {
            fake_peer foreign(path);
            foreign.send(change_user(eve) + app_ready());
            QTRY_VERIFY_WITH_TIMEOUT(!foreign.is_connected(), testsupport::event_deadline_ms);
            QVERIFY(foreign.received.isEmpty());
        }
        QCOMPARE(messages.lines(), QStringList{message});

        fake_peer own(path);
        own.send(app_ready());
        QCOMPARE(frames_before_probe(own), QList<QJsonObject>());
        QVERIFY(!messages.lines().join(QLatin1Char('\n')).contains(QStringLiteral("eve")));
    }

    void start_messages()
    {
        server.reset();
        // A stale socket file of a previous launcher is replaced.
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        {
            ipctest::message_capture messages;
            server = std::make_unique<utils::ipc::ipc_server>(nullptr, name);
            QCOMPARE(messages.lines(), QStringList{QStringLiteral("debug: IPC server started")});
        }
        fake_peer peer(path);
        QCOMPARE(frames_before_probe(peer), QList<QJsonObject>());

        ipctest::message_capture messages;
        utils::ipc::ipc_server nowhere(nullptr, QStringLiteral("/nonexistent-velunar-dir/socket"));
        QCOMPARE(messages.lines(), QStringList{QStringLiteral("warning: IPC server failed to start")});
    }

    // Both ends together: the scrambled password crosses as Latin-1 text, every byte
    // value intact, and no log line shows it.
    void account_round_trip()
    {
        qRegisterMetaType<settings::account>();
        const QByteArray scrambled("\x00\x7f\xff\x01\x80Hunter2Hunter2\x00", 20);
        const settings::account bob(QStringLiteral("cloud.example.ru"), QStringLiteral("боб"), scrambled);
        ipctest::message_capture messages;

        {
            utils::ipc::ipc_client ending_run(nullptr, name);
            ending_run.send_change_user(bob);
            QTRY_VERIFY_WITH_TIMEOUT(
                messages.lines().contains(QStringLiteral("debug: IPC server holds account боб@cloud.example.ru")),
                                     testsupport::event_deadline_ms);
        }

        utils::ipc::ipc_client next_run(nullptr, name);
        QSignalSpy received(&next_run, &utils::ipc::ipc_client::account_received);
        QVERIFY(received.wait(testsupport::event_deadline_ms));
        const auto account = received.takeFirst().at(0).value<settings::account>();
        QCOMPARE(account.password_data(), scrambled);
        QCOMPARE(account.password_data().size(), 20);
        QVERIFY(account == bob);

        const QString clear = bob.password();
        const QString latin1 = QString::fromLatin1(scrambled.constData(), scrambled.size());
        for (const QString& line : messages.lines()) {
            QVERIFY2(!line.contains(clear) && !line.contains(latin1) && !line.contains(QStringLiteral("Hunter2")),
                     qPrintable(line));
        }
    }
};

VELUNAR_TEST(ipc_server_test)
#include "test_ipc_server.moc"
