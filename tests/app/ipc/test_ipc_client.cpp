#include "app/ipc/ipc_client.h"
#include "ipc_test_support.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

#include <unistd.h>

using ipctest::fake_peer;
using ipctest::frame;

namespace {

QJsonObject client_account_object(const QString& login)
{
    return {{QStringLiteral("login"), login},
            {QStringLiteral("password"), QString::fromLatin1("\x00\x7f\xff", 3)},
            {QStringLiteral("server"), QStringLiteral("10.0.0.5:8080")}};
}

QByteArray message(const QString& action, const QJsonObject& account)
{
    return frame(QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("account"), account}});
}

} // namespace

// The application's end against a stand-in launcher.
class ipc_client_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<ipctest::socket_sandbox> sandbox;
    QString name;
    std::unique_ptr<QLocalServer> launcher;

    // The launcher's end of the client's connection.
    std::unique_ptr<fake_peer> accept()
    {
        if (!launcher->waitForNewConnection(testsupport::event_deadline_ms))
            return nullptr;
        return std::make_unique<fake_peer>(launcher->nextPendingConnection());
    }

    // Sends a "load_profile" of account "probe" after the bytes and waits for it: the
    // bytes before have been handled. Returns the logins received before the probe.
    QStringList logins_before_probe(fake_peer& peer, QSignalSpy& received)
    {
        const int before = received.size();
        peer.send(message(QStringLiteral("load_profile"), client_account_object(QStringLiteral("probe"))));
        if (!QTest::qWaitFor([&] { return received.size() > before; }, testsupport::event_deadline_ms))
            return {QStringLiteral("no answer to the probe")};
        QStringList logins;
        for (const QList<QVariant>& arguments : received)
            logins << arguments.at(0).value<settings::account>().login;
        if (logins.takeLast() != QLatin1String("probe"))
            return {QStringLiteral("probe not last")};
        return logins;
    }

private slots:
    void initTestCase() { qRegisterMetaType<settings::account>(); }

    void init()
    {
        sandbox = std::make_unique<ipctest::socket_sandbox>();
        name = testsupport::unique_socket_name();
        launcher = std::make_unique<QLocalServer>();
        QVERIFY(QDir().mkdir(sandbox->own_folder()));
        QVERIFY(QFile::setPermissions(sandbox->own_folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(launcher->listen(sandbox->own_path(name)));
    }

    void cleanup()
    {
        launcher.reset();
        sandbox.reset();
    }

    // Once connected the client announces itself: body length 26, text length 22,
    // then the compact JSON text.
    void first_frame_is_app_ready()
    {
        ipctest::message_capture messages;
        utils::ipc::ipc_client client(nullptr, name);
        const auto peer = accept();
        QVERIFY(peer);
        QTRY_COMPARE_WITH_TIMEOUT(peer->received.size(), 30, testsupport::event_deadline_ms);
        QTest::qWait(50);
        QCOMPARE(peer->received,
                 QByteArray(QByteArray::fromHex("0000001A00000016") + QByteArray("{\"action\":\"app_ready\"}")));
        QCOMPARE(messages.lines(), QStringList{QStringLiteral("debug: Connected to the IPC server")});
    }

    void change_user_frame()
    {
        const settings::account bob(QStringLiteral("cloud.example.ru"), QStringLiteral("bob"),
                                    QByteArray("\x00\x7f\xff", 3));
        utils::ipc::ipc_client client(nullptr, name);
        const auto peer = accept();
        QVERIFY(peer);
        client.send_change_user(bob);
        QVERIFY(peer->wait_for_frames(2));
        const QJsonObject expected{{QStringLiteral("action"), QStringLiteral("change_user")},
                                   {QStringLiteral("account"), bob.write()}};
        QCOMPARE(peer->frames().at(1), expected);
        // Exactly the frames, nothing more.
        QCOMPARE(peer->received,
                 QByteArray(frame(QJsonObject{{QStringLiteral("action"), QStringLiteral("app_ready")}}) +
                            frame(expected)));
    }

    void load_profile_gives_the_account_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("chunk_size");
        QTest::addColumn<QStringList>("logins");

        const QByteArray bob = message(QStringLiteral("load_profile"), client_account_object(QStringLiteral("bob")));
        const QByteArray eve = message(QStringLiteral("load_profile"), client_account_object(QStringLiteral("eve")));
        QTest::newRow("one frame") << bob << 0 << QStringList{QStringLiteral("bob")};
        QTest::newRow("two frames in one write")
            << QByteArray(bob + eve) << 0 << (QStringList{QStringLiteral("bob"), QStringLiteral("eve")});
        QTest::newRow("frame split over writes") << bob << 5 << QStringList{QStringLiteral("bob")};
        QTest::newRow("action in upper case")
            << message(QStringLiteral("LOAD_PROFILE"), client_account_object(QStringLiteral("bob"))) << 0 << QStringList();
        QTest::newRow("other action")
            << message(QStringLiteral("change_user"), client_account_object(QStringLiteral("bob"))) << 0 << QStringList();
        QTest::newRow("not JSON, then a frame")
            << QByteArray(frame(QByteArray("load_profile")) + eve) << 0 << QStringList{QStringLiteral("eve")};
    }

    void load_profile_gives_the_account()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, chunk_size);
        QFETCH(QStringList, logins);
        utils::ipc::ipc_client client(nullptr, name);
        QSignalSpy received(&client, &utils::ipc::ipc_client::account_received);
        const auto peer = accept();
        QVERIFY(peer);
        if (chunk_size > 0)
            peer->send_in_chunks(bytes, chunk_size);
        else
            peer->send(bytes);
        QCOMPARE(logins_before_probe(*peer, received), logins);
        const auto account = received.first().at(0).value<settings::account>();
        QCOMPARE(account.password_data(), QByteArray("\x00\x7f\xff", 3));
        QCOMPARE(account.server, QStringLiteral("10.0.0.5:8080"));
    }

    void length_out_of_range_closes_the_connection()
    {
        utils::ipc::ipc_client client(nullptr, name);
        QSignalSpy received(&client, &utils::ipc::ipc_client::account_received);
        const auto peer = accept();
        QVERIFY(peer);
        peer->send(ipctest::be32(0x7FFFFFFF) +
                   message(QStringLiteral("load_profile"), client_account_object(QStringLiteral("bob"))));
        QTRY_COMPARE_WITH_TIMEOUT(peer->socket()->state(), QLocalSocket::UnconnectedState,
                                  testsupport::event_deadline_ms);
        QVERIFY(received.isEmpty());
    }

    void server_of_another_user_is_refused_data()
    {
        QTest::addColumn<bool>("uid_known");
        QTest::addColumn<QString>("message");
        const uid_t other = ::geteuid() + 1;
        QTest::newRow("another user")
            << true << QString("critical: IPC server of user %1 refused, closing the connection").arg(other);
        QTest::newRow("user unknown") << false
                                      << "critical: IPC server of an unknown user refused, closing the connection";
    }

    // The launcher's end is said to be another user's: the client drops it before
    // announcing itself and hands no account over.
    void server_of_another_user_is_refused()
    {
        QFETCH(bool, uid_known);
        QFETCH(QString, message);
        ipctest::message_capture messages;
        utils::ipc::ipc_client client(nullptr, name, [uid_known](qintptr) -> std::optional<uid_t> {
            if (!uid_known)
                return std::nullopt;
            return ::geteuid() + 1;
        });
        QSignalSpy received(&client, &utils::ipc::ipc_client::account_received);
        const auto peer = accept();
        QVERIFY(peer);
        QTRY_COMPARE_WITH_TIMEOUT(peer->socket()->state(), QLocalSocket::UnconnectedState,
                                  testsupport::event_deadline_ms);
        client.send_change_user(settings::account(QStringLiteral("s"), QStringLiteral("bob"), QStringLiteral("pw")));
        QCoreApplication::processEvents();
        QVERIFY(peer->received.isEmpty());
        QVERIFY(received.isEmpty());
        QCOMPARE(messages.lines(),
                 (QStringList{message,
                              QStringLiteral("warning: IPC server not connected, the account is not handed over")}));
    }

    // Started by hand, without a launcher: the error is logged and nothing else fails.
    void no_launcher()
    {
        launcher.reset();
        ipctest::message_capture messages;
        utils::ipc::ipc_client client(nullptr, name);
        QTRY_COMPARE_WITH_TIMEOUT(messages.lines(), QStringList{QStringLiteral("warning: IPC client error: ServerNotFoundError")},
                                  testsupport::event_deadline_ms);
        client.send_change_user(settings::account(QStringLiteral("s"), QStringLiteral("bob"), QStringLiteral("pw")));
    }
};

VELUNAR_TEST(ipc_client_test)
#include "test_ipc_client.moc"
