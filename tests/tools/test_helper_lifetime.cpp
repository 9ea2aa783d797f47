// The helper programs that tests start end with the process that started them: a
// test killed midway (a CTest time-out) leaves no test server behind.
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

#include <signal.h>

namespace {

// Whether the process runs: it exists and is not a zombie waiting to be reaped.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int name_end = line.lastIndexOf(')');
    return name_end >= 0 && line.size() > name_end + 2 && line.at(name_end + 2) != 'Z';
}

} // namespace

class helper_lifetime_test : public QObject
{
    Q_OBJECT

private slots:
    // A process starts the test server as tests do and is killed with SIGKILL, as
    // CTest ends a test past its time-out: the server ends too.
    void server_ends_with_its_starter()
    {
        QProcess starter;
        starter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        starter.start(QStringLiteral(TESTSERVER_STARTER_PATH), QStringList());
        QVERIFY(starter.waitForStarted(testsupport::process_deadline_ms));
        QTRY_VERIFY_WITH_TIMEOUT(starter.canReadLine() || starter.state() == QProcess::NotRunning,
                                 testsupport::process_deadline_ms);
        const QList<QByteArray> words = starter.readLine().trimmed().split(' ');
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.first(), QByteArray("server"));
        const qint64 server = words.last().toLongLong();
        QVERIFY(server > 0);
        // A failing run leaves no server either.
        const auto reap = qScopeGuard([server] {
            if (running(server))
                ::kill(pid_t(server), SIGKILL);
        });
        QVERIFY(running(server));

        QCOMPARE(::kill(pid_t(starter.processId()), SIGKILL), 0);
        QVERIFY(starter.waitForFinished(testsupport::process_deadline_ms));
        QTRY_VERIFY_WITH_TIMEOUT(!running(server), testsupport::event_deadline_ms);
    }

    // A server whose parent has already changed when it asks to end with it (its
    // starter died first) does not start.
    void server_whose_starter_is_gone_ends()
    {
        QProcess server;
        server.start(QStringLiteral(VELUNAR_TESTSERVER_PATH),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                      QStringLiteral(VELUNAR_TEST_DATA_DIR), QStringLiteral("--parent-pid"), QStringLiteral("1")});
        QVERIFY(server.waitForFinished(testsupport::process_deadline_ms));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 1);
        QVERIFY(!server.readAllStandardOutput().contains("listening on"));
        QVERIFY(server.readAllStandardError().contains("the process that started it has ended"));
    }
};

VELUNAR_TEST(helper_lifetime_test)

#include "test_helper_lifetime.moc"
