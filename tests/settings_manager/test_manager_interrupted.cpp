// A process killed while it writes its settings leaves the old file or the new one,
// never a part of either.
#include "support/test_support.h"
#include "manager_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtTest/QtTest>

using namespace manager_test;

class manager_interrupted_test : public QObject
{
    Q_OBJECT

private slots:
    void killed_writer_leaves_a_whole_file()
    {
        const int cameras = 10000;
        folders f;
        QRandomGenerator random(6);
        for (int round = 0; round < 10; ++round) {
            QProcess child;
            child.start(QStringLiteral(SETTINGS_WRITER_CHILD_PATH),
                        {f.app_dir(), f.config_dir(), QString::number(cameras)});
            QVERIFY(child.waitForStarted());
            QByteArray output;
            while (!output.contains("ready\n")) {
                QVERIFY2(child.waitForReadyRead(60000), "the writer did not get ready");
                output += child.readAllStandardOutput();
            }
            QThread::msleep(random.bounded(60));
            child.kill();
            QVERIFY(child.waitForFinished(testsupport::process_deadline_ms));

            const QJsonObject file = read_object(f.user_file());
            QCOMPARE(file.value("version").toInt(), 3);
            const QJsonArray accounts = file.value("accounts").toArray();
            QCOMPARE(accounts.size(), 1);
            QCOMPARE(accounts.at(0).toObject().value("cameras").toArray().size(), cameras);
        }
    }
};

VELUNAR_TEST(manager_interrupted_test)
#include "test_manager_interrupted.moc"
