// The helper programs that tests start end with the process that started them: a
// test killed midway (a CTest time-out) leaves no test server, PulseAudio or D-Bus
// daemon behind.
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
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
    // A process starts a helper as tests do and is killed with SIGKILL, as CTest
    // ends a test past its time-out: the helper ends too.
    void helper_ends_with_its_starter_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("program");
        QTest::newRow("test server") << "server" << "";
        QTest::newRow("private PulseAudio") << "pulse" << "pulseaudio";
        QTest::newRow("private D-Bus daemon") << "bus" << "dbus-daemon";
    }

    void helper_ends_with_its_starter()
    {
        QFETCH(QString, helper);
        QFETCH(QString, program);
        if (!program.isEmpty() && QStandardPaths::findExecutable(program).isEmpty())
            QSKIP("the helper's program is not installed");
        testsupport::temp_dir dir;
        QProcess starter;
        starter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        starter.start(QStringLiteral(HELPER_STARTER_PATH),
                      program.isEmpty() ? QStringList{helper} : QStringList{helper, dir.path()});
        QVERIFY(starter.waitForStarted(testsupport::process_deadline_ms));
        QTRY_VERIFY_WITH_TIMEOUT(starter.canReadLine() || starter.state() == QProcess::NotRunning,
                                 testsupport::process_deadline_ms);
        const QList<QByteArray> words = starter.readLine().trimmed().split(' ');
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.first(), QByteArray("started"));
        const qint64 started = words.last().toLongLong();
        QVERIFY(started > 0);
        // A failing run leaves no helper either.
        const auto reap = qScopeGuard([started] {
            if (running(started))
                ::kill(pid_t(started), SIGKILL);
        });
        QVERIFY(running(started));

        QCOMPARE(::kill(pid_t(starter.processId()), SIGKILL), 0);
        QVERIFY(starter.waitForFinished(testsupport::process_deadline_ms));
        QTRY_VERIFY_WITH_TIMEOUT(!running(started), testsupport::event_deadline_ms);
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
