// Work run aside: on a thread of its own, while the caller's event loop turns, and
// over only once it has finished.
#include "core/utils/run_aside.h"
#include "support/test_support.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <chrono>
#include <future>
#include <stdexcept>

class run_aside_test : public QObject
{
    Q_OBJECT

private slots:
    // The work waits for a call queued on the caller's thread: it comes only if the
    // caller's events are processed while the work runs elsewhere. What the work
    // leaves is there when run_aside returns.
    void caller_events_turn_while_work_runs()
    {
        std::promise<void> caller_turned;
        std::future<void> turned = caller_turned.get_future();
        QThread* caller = QThread::currentThread();
        QThread* worker = nullptr;
        bool waited = false;
        QVector<int> built;
        QTimer::singleShot(0, this, [&caller_turned] { caller_turned.set_value(); });
        utils::run_aside([&] {
            worker = QThread::currentThread();
            waited = turned.wait_for(std::chrono::milliseconds(testsupport::event_deadline_ms))
                     == std::future_status::ready;
            for (int i = 0; i < 1000; ++i)
                built.append(i);
        });
        QVERIFY(waited);
        QVERIFY(worker && worker != caller);
        QCOMPARE(built.size(), 1000);
        QCOMPARE(built.last(), 999);
    }

    // An exception of the work comes out of run_aside on the caller's thread.
    void exception_reaches_the_caller()
    {
        QVERIFY_EXCEPTION_THROWN(utils::run_aside([] { throw std::runtime_error("bad list"); }), std::runtime_error);
        // And the next run goes on as usual.
        bool ran = false;
        utils::run_aside([&ran] { ran = true; });
        QVERIFY(ran);
    }
};

VELUNAR_TEST(run_aside_test)
#include "test_run_aside.moc"
