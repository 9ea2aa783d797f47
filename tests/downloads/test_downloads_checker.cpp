#include "downloads/VDownloadsFileChecker.h"
#include "support/test_support.h"

#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtTest/QtTest>

#include <atomic>

class downloads_checker_test : public QObject
{
    Q_OBJECT

private slots:
    // Each queued path is tested once, in order; the result arrives on this thread.
    void reports_each_path_once()
    {
        testsupport::temp_dir folder;
        const QString present = folder.file(QStringLiteral("present.bin"));
        QFile file(present);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QPointer<VDownloadsFileChecker> checker = new VDownloadsFileChecker;
        QList<QPair<QUuid, bool>> results;
        QList<bool> on_gui_thread;
        connect(checker, &VDownloadsFileChecker::checked, this, [&](QUuid id, bool exists) {
            results.append({id, exists});
            on_gui_thread.append(QThread::currentThread() == thread());
        });
        checker->start();
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        checker->check(a, present);
        checker->check(b, folder.file(QStringLiteral("gone.bin")));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(results.at(0), qMakePair(a, true));
        QCOMPARE(results.at(1), qMakePair(b, false));
        QCOMPARE(on_gui_thread, (QList<bool>{true, true}));
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 2);

        // Waiting on an empty queue: the release ends the thread at once.
        VDownloadsFileChecker::release(checker, 60000);
        QVERIFY(checker.isNull());
    }

    // A file test that hangs (a dead network share) is not waited for beyond the
    // bound; the queue behind it is dropped and the checker deletes itself later.
    void busy_checker_is_left_to_end_on_its_own()
    {
        QSemaphore entered;
        QSemaphore go_on;
        std::atomic<int> tests{0};
        QPointer<VDownloadsFileChecker> checker = new VDownloadsFileChecker(nullptr, [&](const QString&) {
            ++tests;
            entered.release();
            go_on.acquire();
            return true;
        });
        QSignalSpy destroyed(checker.data(), &QObject::destroyed);
        checker->start();
        for (int i = 0; i < 100000; ++i)
            checker->check(QUuid::createUuid(), QStringLiteral("/x/%1").arg(i));
        QVERIFY(entered.tryAcquire(1, 10000));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("still running")));
        VDownloadsFileChecker::release(checker, 0);
        QVERIFY(!checker.isNull());
        QVERIFY(checker->isRunning());
        go_on.release(100000);
        QVERIFY(destroyed.wait(testsupport::event_deadline_ms));
        QCOMPARE(tests.load(), 1);
    }
};

VELUNAR_TEST(downloads_checker_test)
#include "test_downloads_checker.moc"
