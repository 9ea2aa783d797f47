// The program's end as its parts meet it: a box open when it begins closes with the
// answer that changes nothing, a modal window or a box that opens later closes as it
// shows, the shared dialog helpers show nothing, a tied child process ends, a wait on
// a switch ends. The end cannot be undone, so the cases run in order in one process.
#include "core/utils/program_end.h"
#include "widgets/dialog_runners.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <atomic>

namespace {

// The visible message boxes, looked for every 5 ms while the object lives.
class box_watch : public QObject
{
public:
    box_watch()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMessageBox*>(window) && window->isVisible())
                    ++seen;
            }
        });
        poll.start(5);
    }
    int seen = 0;

private:
    QTimer poll;
};

} // namespace

class program_end_test : public QObject
{
    Q_OBJECT

    QProcess child;

private slots:
    // Before the end: boxes show, a switch is not set.
    void nothing_before_the_end()
    {
        QVERIFY(!utils::program_end::ending());
        QCOMPARE(utils::program_end::refused_answer(QMessageBox::Yes | QMessageBox::No), QMessageBox::No);
        QCOMPARE(utils::program_end::refused_answer(QMessageBox::Ok | QMessageBox::Cancel), QMessageBox::Cancel);
        QCOMPARE(utils::program_end::refused_answer(QMessageBox::Ok), QMessageBox::Ok);
        child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(child.waitForStarted());
        utils::program_end::instance()->tie(&child);
        QCOMPARE(child.state(), QProcess::Running);
    }

    // The end begins with a question open over a modal dialog and a wait on another
    // thread: the question is answered "Отмена", the dialog rejected, the wait ends,
    // the tied child ends.
    void the_end_closes_what_is_open()
    {
        std::atomic<bool> woke{false};
        QThread waiter;
        QObject* receiver = new QObject;
        receiver->moveToThread(&waiter);
        connect(utils::program_end::instance(), &utils::stop_switch::stopped, receiver, [&woke] { woke = true; });
        connect(&waiter, &QThread::finished, receiver, &QObject::deleteLater);
        waiter.start();

        QDialog dialog;
        int question = -1;
        QElapsedTimer since;
        QTimer::singleShot(0, &dialog, [&] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"),
                            QMessageBox::Ok | QMessageBox::Cancel, &dialog);
            QTimer::singleShot(50, [&since] {
                since.start();
                utils::program_end::instance()->begin();
            });
            question = box.exec();
        });
        const int dialog_result = dialog.exec();
        QCOMPARE(question, int(QMessageBox::Cancel));
        QCOMPARE(dialog_result, int(QDialog::Rejected));
        QVERIFY(since.elapsed() < testsupport::event_deadline_ms);
        QVERIFY(utils::program_end::ending());
        QTRY_VERIFY(woke.load());
        waiter.quit();
        waiter.wait();

        // Reaped already while the wait above turned the event loop, or soon.
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(testsupport::event_deadline_ms));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit); // SIGTERM
    }

    // After the end: the helpers show nothing and answer what changes nothing; a
    // dialog or box run directly closes as it shows; a second begin changes nothing.
    void nothing_shows_after_the_end()
    {
        box_watch watch;
        QCOMPARE(widgets::dialog_runners::run_message(nullptr, QMessageBox::Question, QStringLiteral("Вопрос"),
                                                      QStringLiteral("Удалить?"), QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(widgets::dialog_runners::run_save_path(nullptr, QStringLiteral("Сохранить"), QString(), QString()),
                 QString());
        QMessageBox set_up(QMessageBox::Warning, QStringLiteral("Ошибка"), QStringLiteral("Текст"), QMessageBox::Ok);
        QCOMPARE(widgets::dialog_runners::run_box(&set_up), int(QMessageBox::Ok));
        QCOMPARE(watch.seen, 0);

        utils::program_end::instance()->begin();
        QDialog dialog;
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QMessageBox direct(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Выйти?"),
                           QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(direct.exec(), int(QMessageBox::No));
        QVERIFY(!direct.isVisible());
        QVERIFY(utils::program_end::ending());

        // A child tied after the end ends at once.
        QProcess late;
        late.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(late.waitForStarted());
        utils::program_end::instance()->tie(&late);
        QVERIFY(late.state() == QProcess::NotRunning || late.waitForFinished(testsupport::event_deadline_ms));
        QCOMPARE(late.exitStatus(), QProcess::CrashExit);
    }
};

VELUNAR_TEST(program_end_test)
#include "test_program_end.moc"
