#include "app/ipc/ipc_client.h"
#include "app/ipc/ipc_server.h"
#include "app/ipc/socket_folder.h"
#include "ipc_test_support.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using ipctest::foreign_listener;
using ipctest::scoped_env;
using ipctest::socket_sandbox;

namespace {

// The id of a user that is not this process's.
const uid_t other_uid = 65534;

struct path_status {
    bool exists = false;
    bool is_socket = false;
    bool is_directory = false;
    bool is_link = false;
    mode_t mode = 0;
    uid_t owner = 0;
};

path_status status_of(const QString& path)
{
    struct stat status {};
    path_status result;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return result;
    result.exists = true;
    result.is_socket = S_ISSOCK(status.st_mode);
    result.is_directory = S_ISDIR(status.st_mode);
    result.is_link = S_ISLNK(status.st_mode);
    result.mode = status.st_mode & 07777;
    result.owner = status.st_uid;
    return result;
}

bool make_folder(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), mode) == 0;
}

} // namespace

// Where the launcher's socket lives: a folder only its user can open, never the
// shared temporary folder.
class ipc_folder_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<socket_sandbox> sandbox;
    QString name;

    // One run hands an account over and the next gets it: both ends found the socket.
    void verify_account_handed_over()
    {
        const settings::account bob(QStringLiteral("cloud.example.ru"), QStringLiteral("bob"), QStringLiteral("pw"));
        {
            utils::ipc::ipc_client ending_run(nullptr, name);
            ending_run.send_change_user(bob);
        }
        utils::ipc::ipc_client next_run(nullptr, name);
        QSignalSpy received(&next_run, &utils::ipc::ipc_client::account_received);
        QVERIFY(received.wait(testsupport::event_deadline_ms));
        QVERIFY(received.takeFirst().at(0).value<settings::account>() == bob);
    }

private slots:
    void initTestCase() { qRegisterMetaType<settings::account>(); }

    void init()
    {
        sandbox = std::make_unique<socket_sandbox>();
        name = testsupport::unique_socket_name();
    }

    void cleanup() { sandbox.reset(); }

    void socket_in_a_private_folder_data()
    {
        QTest::addColumn<QString>("runtime_mode"); // the XDG_RUNTIME_DIR made by the test, none when empty
        QTest::addColumn<bool>("own_folder_exists");
        QTest::addColumn<bool>("in_runtime_folder");

        QTest::newRow("runtime folder") << "0700" << false << true;
        QTest::newRow("per-user folder made when missing") << "" << false << false;
        QTest::newRow("per-user folder of an earlier run") << "" << true << false;
        QTest::newRow("runtime folder open to others: per-user folder") << "0755" << false << false;
    }

    void socket_in_a_private_folder()
    {
        QFETCH(QString, runtime_mode);
        QFETCH(bool, own_folder_exists);
        QFETCH(bool, in_runtime_folder);

        const QString runtime = sandbox->temp_path() + QStringLiteral("/runtime");
        std::optional<scoped_env> runtime_env;
        if (!runtime_mode.isEmpty()) {
            QVERIFY(make_folder(runtime, static_cast<mode_t>(runtime_mode.toUInt(nullptr, 8))));
            runtime_env.emplace("XDG_RUNTIME_DIR", runtime);
        }
        if (own_folder_exists)
            QVERIFY(make_folder(sandbox->own_folder(), 0700));

        ipctest::message_capture messages;
        // The folder is private whatever the umask.
        const mode_t previous_umask = ::umask(0);
        utils::ipc::ipc_server server(nullptr, name);
        ::umask(previous_umask);
        QVERIFY(messages.lines().contains(QStringLiteral("debug: IPC server started")));
        if (runtime_mode == QLatin1String("0755")) {
            QVERIFY2(messages.lines().contains(
                         QStringLiteral("warning: IPC folder %1 refused: mode 0755, not 0700").arg(runtime)),
                     qPrintable(messages.lines().join(QLatin1Char('\n'))));
        }

        const QString folder = in_runtime_folder ? runtime : sandbox->own_folder();
        const path_status folder_status = status_of(folder);
        QVERIFY(folder_status.is_directory);
        QCOMPARE(folder_status.mode, mode_t(0700));
        QCOMPARE(folder_status.owner, ::geteuid());
        QVERIFY(status_of(folder + QLatin1Char('/') + name).is_socket);
        QVERIFY(!status_of(sandbox->shared_path(name)).exists);
        if (in_runtime_folder)
            QVERIFY(!status_of(sandbox->own_folder()).exists);
        verify_account_handed_over();
    }

    // A per-user folder made beforehand by someone else, or not private: neither end
    // uses it, nor falls back to the shared temporary folder, and the folder is left
    // as it was. The server listens in a new folder of its own instead, which a client
    // finds only when it is handed that folder (as the launcher's runs are).
    void folder_not_private_is_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");

        QTest::newRow("open to everyone") << "0777" << "mode 0777, not 0700";
        QTest::newRow("readable by others") << "0755" << "mode 0755, not 0700";
        QTest::newRow("open to the group") << "0770" << "mode 0770, not 0700";
        QTest::newRow("symbolic link to a private folder") << "link" << "a symbolic link";
        QTest::newRow("a file") << "file" << "not a directory";
        // Only the superuser can give a folder away.
        if (::geteuid() == 0)
            QTest::newRow("owned by another user") << "other" << QString("owned by user %1").arg(other_uid);
    }

    void folder_not_private_is_refused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);

        const QString folder = sandbox->own_folder();
        const QByteArray folder_name = QFile::encodeName(folder);
        // Where the folder's entries really are: a socket there is another user's.
        QString inside = folder;
        if (kind == QLatin1String("link")) {
            inside = sandbox->temp_path() + QStringLiteral("/elsewhere");
            QVERIFY(make_folder(inside, 0700));
            QCOMPARE(::symlink(QFile::encodeName(inside).constData(), folder_name.constData()), 0);
        } else if (kind == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            inside.clear();
        } else if (kind == QLatin1String("other")) {
            QVERIFY(make_folder(folder, 0700));
            QCOMPARE(::chown(folder_name.constData(), other_uid, other_uid), 0);
        } else {
            QVERIFY(make_folder(folder, static_cast<mode_t>(kind.toUInt(nullptr, 8))));
        }
        std::unique_ptr<foreign_listener> in_folder;
        if (!inside.isEmpty()) {
            in_folder = std::make_unique<foreign_listener>(inside + QLatin1Char('/') + name);
            QVERIFY(in_folder->is_listening());
        }
        foreign_listener shared(sandbox->shared_path(name));
        QVERIFY(shared.is_listening());
        const path_status before = status_of(folder);

        const QString refused = QStringLiteral("critical: IPC folder %1 refused: %2").arg(folder, reason);
        QString own;
        {
            ipctest::message_capture messages;
            utils::ipc::ipc_server server(nullptr, name);
            QCOMPARE(messages.lines(), (QStringList{refused, QStringLiteral("debug: IPC server started")}));
            own = server.handed_folder();
            QVERIFY2(own.startsWith(folder + QLatin1Char('-')), qPrintable(own));
            const path_status own_status = status_of(own);
            QVERIFY(own_status.is_directory);
            QCOMPARE(own_status.mode, mode_t(0700));
            QCOMPARE(own_status.owner, ::geteuid());
            QVERIFY(status_of(own + QLatin1Char('/') + name).is_socket);
            {
                const scoped_env handed(utils::ipc::handed_folder_variable, own);
                verify_account_handed_over();
            }
        }
        QVERIFY(!status_of(own).exists); // removed with its server
        {
            ipctest::message_capture messages;
            utils::ipc::ipc_client client(nullptr, name);
            QSignalSpy received(&client, &utils::ipc::ipc_client::account_received);
            client.send_change_user(
                settings::account(QStringLiteral("cloud.example.ru"), QStringLiteral("bob"), QStringLiteral("pw")));
            QCoreApplication::processEvents();
            QVERIFY(received.isEmpty());
            QCOMPARE(messages.lines(),
                     (QStringList{refused, QStringLiteral("warning: IPC client not connected: no private socket folder"),
                                  QStringLiteral("warning: IPC server not connected, the account is not handed over")}));
        }

        QVERIFY(shared.only_probe_connected());
        if (in_folder)
            QVERIFY(in_folder->only_probe_connected());
        const path_status after = status_of(folder);
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.is_link, before.is_link);
    }

    void private_folder_check_data()
    {
        using utils::ipc::folder_fault;
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("expect_own_uid"); // else the check expects another user
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");

        QTest::newRow("private") << "0700" << true << int(folder_fault::none) << "";
        QTest::newRow("owned by another user") << "0700" << false << int(folder_fault::foreign_owner)
                                               << QString("owned by user %1").arg(::geteuid());
        QTest::newRow("group may enter") << "0710" << true << int(folder_fault::open_mode) << "mode 0710, not 0700";
        QTest::newRow("owner may not write") << "0500" << true << int(folder_fault::open_mode)
                                             << "mode 0500, not 0700";
        QTest::newRow("sticky") << "1700" << true << int(folder_fault::open_mode) << "mode 1700, not 0700";
        QTest::newRow("symbolic link") << "link" << true << int(folder_fault::symbolic_link) << "a symbolic link";
        QTest::newRow("dangling link") << "dangling" << true << int(folder_fault::symbolic_link) << "a symbolic link";
        QTest::newRow("a file") << "file" << true << int(folder_fault::not_directory) << "not a directory";
        QTest::newRow("missing") << "missing" << true << int(folder_fault::unreadable)
                                 << "cannot be read: " + QString::fromLocal8Bit(std::strerror(ENOENT));
    }

    // The check a folder passes before a socket is made or sought in it; who owns it
    // is asked of the check, so another owner needs no other account.
    void private_folder_check()
    {
        QFETCH(QString, kind);
        QFETCH(bool, expect_own_uid);
        QFETCH(int, fault);
        QFETCH(QString, text);

        const QString path = sandbox->temp_path() + QStringLiteral("/checked");
        const QByteArray path_name = QFile::encodeName(path);
        if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
            const QString target = sandbox->temp_path() + QStringLiteral("/target");
            if (kind == QLatin1String("link"))
                QVERIFY(make_folder(target, 0700));
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), path_name.constData()), 0);
        } else if (kind == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(make_folder(path, static_cast<mode_t>(kind.toUInt(nullptr, 8))));
        }

        const uid_t owner = expect_own_uid ? ::geteuid() : ::geteuid() + 1;
        const utils::ipc::folder_status status = utils::ipc::check_private_folder(path, owner);
        QCOMPARE(int(status.fault), fault);
        QCOMPARE(utils::ipc::folder_fault_text(status), text);
    }
};

VELUNAR_TEST(ipc_folder_test)
#include "test_ipc_folder.moc"
