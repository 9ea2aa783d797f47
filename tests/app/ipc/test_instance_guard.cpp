// One application per configuration folder: the lock and the hand-over socket over
// real files and local sockets, and a second launcher beside the first one's socket.
#include "ipc_test_support.h"

#include "app/ipc/instance_guard.h"
#include "app/ipc/ipc_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>

using guard = utils::ipc::instance_guard;

namespace {

// A guard that runs on a thread of its own with its event loop, as the first process
// does, so that it answers a later guard of this thread while that one waits.
class guard_on_thread
{
public:
    explicit guard_on_thread(const QString& config_dir)
    {
        thread.start();
        first = new guard(config_dir);
        first->moveToThread(&thread);
        QObject::connect(first, &guard::activation_requested, first, [this] { ++asked; }, Qt::DirectConnection);
        QMetaObject::invokeMethod(first, [this] { held = first->acquire(); }, Qt::BlockingQueuedConnection);
    }
    ~guard_on_thread()
    {
        QMetaObject::invokeMethod(first, [this] { delete first; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    guard_on_thread(const guard_on_thread&) = delete;
    guard_on_thread& operator=(const guard_on_thread&) = delete;

    guard::outcome held = guard::outcome::unguarded;
    QString socket_path() const { return first->socket_path(); }
    std::atomic<int> asked{0};

private:
    QThread thread;
    guard* first = nullptr;
};

} // namespace

class instance_guard_test : public QObject
{
    Q_OBJECT

private slots:
    void init() { sandbox = std::make_unique<ipctest::socket_sandbox>(); }
    void cleanup() { sandbox.reset(); }

    // The second guard of a folder asks the first to come forward, and counts it
    // handed over once the first answers; a guard of another folder runs on its own.
    void second_of_a_folder_hands_over()
    {
        testsupport::temp_dir config;
        guard_on_thread first(config.file(QStringLiteral("one")));
        QCOMPARE(first.held, guard::outcome::first);
        QVERIFY(first.socket_path().startsWith(sandbox->own_folder() + QLatin1Char('/')));

        // The same folder reached through another path.
        guard second(config.file(QStringLiteral("one/../one/")));
        QCOMPARE(second.acquire(), guard::outcome::handed_over);
        QCOMPARE(second.holder_pid(), qint64(QCoreApplication::applicationPid()));
        QCOMPARE(first.asked.load(), 1);

        guard other(config.file(QStringLiteral("two")));
        QCOMPARE(other.acquire(), guard::outcome::first);
    }

    // A first guard that takes the request but never answers it (its thread does not
    // run meanwhile, as a stopped process): not handed over, after the hand-over time.
    void a_first_guard_that_does_not_answer_is_not_reached()
    {
        testsupport::temp_dir config;
        guard first(config.path());
        QCOMPARE(first.acquire(), guard::outcome::first);
        guard second(config.path());
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(second.acquire(), guard::outcome::not_reached);
        QVERIFY2(waited.elapsed() >= guard::handover_wait_ms - 100, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(second.holder_pid(), qint64(QCoreApplication::applicationPid()));
    }

    // Once the first one has ended, the folder is free again.
    void folder_free_after_the_first_ends()
    {
        testsupport::temp_dir config;
        {
            guard first(config.path());
            QCOMPARE(first.acquire(), guard::outcome::first);
        }
        guard next(config.path());
        QCOMPARE(next.acquire(), guard::outcome::first);
    }

    // A second launcher does not take the socket of the first: the first still
    // answers there, and the second serves in a folder of its own for its runs.
    void second_launcher_keeps_off_the_first_socket()
    {
        const QString name = testsupport::unique_socket_name();
        utils::ipc::ipc_server first(nullptr, name);
        QCOMPARE(first.handed_folder(), QString());
        ipctest::message_capture messages;
        utils::ipc::ipc_server second(nullptr, name);
        QVERIFY(messages.lines().contains(
            QStringLiteral("warning: IPC socket served by another launcher: serving in a folder of its own")));
        QVERIFY(!second.handed_folder().isEmpty());
        QVERIFY(second.handed_folder() != sandbox->own_folder());

        // A run of the first launcher still reaches it: its "change_user" and
        // "app_ready" get the account back from the first server.
        ipctest::fake_peer peer(sandbox->own_path(name));
        QVERIFY(QTest::qWaitFor([&] { return peer.is_connected(); }, testsupport::event_deadline_ms));
        const QJsonObject account{{QStringLiteral("login"), QStringLiteral("bob")},
                                  {QStringLiteral("password"), QString()},
                                  {QStringLiteral("server"), QStringLiteral("srv")}};
        peer.send(ipctest::frame(QJsonObject{{QStringLiteral("action"), QStringLiteral("change_user")},
                                             {QStringLiteral("account"), account}}) +
                  ipctest::frame(QJsonObject{{QStringLiteral("action"), QStringLiteral("app_ready")}}));
        QVERIFY(peer.wait_for_frames(1));
        QCOMPARE(peer.frames().first().value(QStringLiteral("action")).toString(), QStringLiteral("load_profile"));
        QVERIFY(QFile::exists(second.handed_folder() + QLatin1Char('/') + name));
    }

private:
    std::unique_ptr<ipctest::socket_sandbox> sandbox;
};

VELUNAR_TEST(instance_guard_test)
#include "test_instance_guard.moc"
