#include "core/mixins/dialog_op_waiting.h"
#include "support/test_support.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

namespace {

const QString normal_title = QStringLiteral("Обратная связь");
const QString operation = QStringLiteral("Отправка данных");

QString counting(int seconds)
{
    return QStringLiteral("[%1] %2с").arg(operation).arg(seconds);
}

// The seconds of a counting title; -1 for any other title.
int shown_seconds(const QString& title)
{
    const QRegularExpression form(QStringLiteral("^\\[%1\\] ([0-9]+)с$").arg(QRegularExpression::escape(operation)));
    const QRegularExpressionMatch match = form.match(title);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A dialog as the program's waiting dialogs are built: one input, the normal
// title handed to the mixin.
class waiting_dialog : public QDialog, public mixins::dialog_op_waiting
{
public:
    waiting_dialog()
        : dialog_op_waiting(this, operation)
    {
        input = new QLineEdit(this);
        setWindowTitle(normal_title);
        set_title(normal_title);
    }

    void warn_busy() override {}
    void disable_controls() override { input->setEnabled(false); }
    void enable_controls() override { input->setEnabled(true); }

    using dialog_op_waiting::set_tick_interval;
    const QTimer& tick_timer() const { return timer; }
    bool is_waiting() const { return waiting; }

    QLineEdit* input = nullptr;
};

} // namespace

class TestDialogOpWaiting : public QObject
{
    Q_OBJECT

private slots:
    void title_counts_seconds()
    {
        waiting_dialog dialog;
        dialog.begin_waiting();
        QVERIFY(dialog.is_waiting());
        QVERIFY(!dialog.input->isEnabled());
        QCOMPARE(dialog.windowTitle(), counting(1));
        QVERIFY(dialog.tick_timer().isActive());
        QCOMPARE(dialog.tick_timer().interval(), 1000);

        dialog.update_title();
        QCOMPARE(dialog.windowTitle(), counting(2));
        dialog.update_title();
        QCOMPARE(dialog.windowTitle(), counting(3));

        dialog.end_waiting();
        QVERIFY(!dialog.is_waiting());
        QVERIFY(!dialog.tick_timer().isActive());
        QVERIFY(dialog.input->isEnabled());
        QCOMPARE(dialog.windowTitle(), normal_title);

        // The next operation counts from 1 again.
        dialog.begin_waiting();
        QCOMPARE(dialog.windowTitle(), counting(1));
        dialog.end_waiting();
    }

    void timer_drives_the_count()
    {
        waiting_dialog dialog;
        dialog.set_tick_interval(5);
        dialog.begin_waiting();
        QTRY_VERIFY_WITH_TIMEOUT(shown_seconds(dialog.windowTitle()) >= 3, testsupport::event_deadline_ms);
        dialog.end_waiting();
        QCOMPARE(dialog.windowTitle(), normal_title);
        // No tick arrives after the end.
        QTest::qWait(30);
        QCOMPARE(dialog.windowTitle(), normal_title);
    }

    void tick_while_idle_and_changed_title()
    {
        waiting_dialog dialog;
        dialog.setWindowTitle(QStringLiteral("чужой заголовок"));
        dialog.update_title();
        QCOMPARE(dialog.windowTitle(), normal_title);

        // A title set while waiting is the one restored.
        dialog.begin_waiting();
        dialog.set_title(QStringLiteral("Редактирование сервера"));
        dialog.update_title();
        QCOMPARE(dialog.windowTitle(), counting(2));
        dialog.end_waiting();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Редактирование сервера"));

        // Ending when not waiting changes nothing else.
        dialog.end_waiting();
        QVERIFY(dialog.input->isEnabled());
    }
};

VELUNAR_TEST(TestDialogOpWaiting)
#include "test_dialog_op_waiting.moc"
