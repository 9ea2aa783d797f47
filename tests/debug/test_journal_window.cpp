#include "core/logs/journal.h"
#include "debug/VJournalWindow.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <thread>

namespace {

logs::journal* journal()
{
    return logs::journal::instance();
}

QList<debug::VJournalWindow*> open_windows()
{
    QList<debug::VJournalWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<debug::VJournalWindow*>(w))
            found << window;
    }
    return found;
}

bool shows(const debug::VJournalWindow& window, const QString& text)
{
    for (int row = 0; row < window.row_count(); ++row) {
        if (window.row_text(row).contains(text))
            return true;
    }
    return false;
}

} // namespace

class journal_window_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void lists_records_live()
    {
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("before"),
                        QStringLiteral("Written before the window"), logs::flag::merge);
        debug::VJournalWindow window(false);
        QVERIFY(shows(window, QStringLiteral("Written before the window")));

        // From another thread: handed over to the window's thread.
        std::thread writer([] {
            journal()->warning(logs::category::player, QStringLiteral("worker"), QStringLiteral("decode"),
                               QStringLiteral("Written on a worker thread"), logs::flag::merge);
        });
        writer.join();
        QTRY_VERIFY(shows(window, QStringLiteral("Written on a worker thread")));
        const int rows = window.row_count();

        // A repeat updates its row instead of adding one.
        journal()->warning(logs::category::player, QStringLiteral("worker"), QStringLiteral("decode"),
                           QStringLiteral("Written on a worker thread"), logs::flag::merge);
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("after"),
                        QStringLiteral("Marker"), logs::flag::merge);
        QTRY_VERIFY(shows(window, QStringLiteral("Marker")));
        QCOMPARE(window.row_count(), rows + 1);
    }

    // The window keeps as many rows as the journal keeps records.
    void bounded_like_the_journal()
    {
        journal()->set_max_count(5);
        debug::VJournalWindow window(false);
        for (int i = 0; i < 20; ++i)
            journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("bounded"),
                            QStringLiteral("Record %1").arg(i), logs::flag::merge);
        QTRY_VERIFY(shows(window, QStringLiteral("Record 19")));
        QCOMPARE(window.row_count(), 5);
        QVERIFY(!shows(window, QStringLiteral("Record 14")));
        journal()->set_max_count(-1);
    }

    void one_window_deleted_on_close()
    {
        debug::VJournalWindow::show_instance(false);
        debug::VJournalWindow::show_instance(false);
        QCOMPARE(open_windows().size(), 1);
        QPointer<debug::VJournalWindow> window = open_windows().first();
        QVERIFY(window->isVisible());
        window->close();
        QTRY_VERIFY(window.isNull());
    }

    // Standalone, closing the viewer ends the application's event loop.
    void standalone_close_quits()
    {
        debug::VJournalWindow::show_instance(true);
        QCOMPARE(open_windows().size(), 1);
        QEventLoop loop;
        QTimer::singleShot(0, [] { open_windows().first()->close(); });
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(2); });
        QCOMPARE(loop.exec(), 0);
        QTRY_VERIFY(open_windows().isEmpty());
    }
};

VELUNAR_TEST(journal_window_test)
#include "test_journal_window.moc"
