#include "support/test_server.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>

namespace testsupport {

test_server::~test_server()
{
    if (is_running())
        stop();
}

bool test_server::start(const QString& data_dir, int timeout_ms)
{
    const QString data = data_dir.isEmpty() ? QStringLiteral(VELUNAR_TEST_DATA_DIR) : data_dir;
    process.setProgram(QStringLiteral(VELUNAR_TESTSERVER_PATH));
    process.setArguments({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          QStringLiteral("0"), QStringLiteral("--data"), data});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(timeout_ms)) {
        error = process.errorString();
        return false;
    }

    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        if (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const auto match = listening.match(line);
            if (match.hasMatch()) {
                bound_port = match.captured(1).toInt();
                return true;
            }
            continue;
        }
        if (process.state() != QProcess::Running)
            break;
        process.waitForReadyRead(100);
    }
    error = QStringLiteral("test server did not report its port: ") + QString::fromUtf8(process.readAllStandardError());
    process.kill();
    process.waitForFinished(1000);
    return false;
}

bool test_server::stop(int timeout_ms)
{
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    process.terminate();
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool test_server::is_running() const
{
    return process.state() != QProcess::NotRunning;
}

QUrl test_server::base_url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(bound_port));
}

} // namespace testsupport
