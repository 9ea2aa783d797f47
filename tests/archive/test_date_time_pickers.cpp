#include "core/utils/manual_clock.h"
#include "archive/SelectDateTimeDialog.h"
#include "archive/VCalendar.h"
#include "archive/VTimeEdit.h"
#include "archive/VTimeSelect.h"
#include "support/test_support.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTimeEdit>

namespace {

// 2024-03-05 14:07:09 at UTC+3, a server's time as the timelines carry it.
QDateTime server_moment()
{
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 10800);
}

// A point of the line edit that puts its cursor before the first character: the
// last one of the row that still does.
QPoint before_first_digit(QLineEdit* line)
{
    const int y = line->height() / 2;
    int x = 0;
    while (x + 1 < line->width() && line->cursorPositionAt(QPoint(x + 1, y)) == 0)
        ++x;
    return QPoint(x, y);
}

} // namespace

// The date-time dialog: what it shows of the initial moment and what it gives back.
// Runs under several time zones (CTest sets TZ), none of them the moment's own.
class select_date_time_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::use_russian_locale(); }

    void shows_and_returns_the_initial_moment()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
        SelectDateTimeDialog dialog(server_moment(), nullptr, &clock);
        QCOMPARE(dialog.size(), QSize(300, 400));
        QCOMPARE(dialog.minimumSize(), QSize(300, 400));
        QCOMPARE(dialog.maximumSize(), QSize(300, 400));
        QCOMPARE(dialog.calendar_widget()->findChild<QLabel*>(QStringLiteral("month_l"))->text(),
                 QStringLiteral("Март 2024"));
        QCOMPARE(dialog.calendar_widget()->selected_date(), QDate(2024, 3, 5));
        auto* time = dialog.findChild<QTimeEdit*>(QStringLiteral("time"));
        QCOMPARE(time->text(), QStringLiteral("14:07:09"));

        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(QStringLiteral("select_btn"))->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        const QDateTime chosen = dialog.selected_date_time();
        QCOMPARE(chosen.toMSecsSinceEpoch(), server_moment().toMSecsSinceEpoch());
        QCOMPARE(chosen.offsetFromUtc(), 10800);
        QCOMPARE(chosen.time(), QTime(14, 7, 9));
    }

    // A changed day and time are read at the initial moment's offset; cancelling
    // is a rejection.
    void changed_choice_and_cancel()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
        SelectDateTimeDialog dialog(server_moment(), nullptr, &clock);
        dialog.calendar_widget()->set_date(QDate(2024, 3, 1));
        dialog.findChild<QTimeEdit*>(QStringLiteral("time"))->setTime(QTime(23, 59, 59));
        QCOMPARE(dialog.selected_date_time(),
                 QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59), Qt::OffsetFromUTC, 10800));
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(QStringLiteral("cancel_btn"))->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));

        // A local initial moment stays local.
        SelectDateTimeDialog local(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), nullptr, &clock);
        QCOMPARE(local.selected_date_time(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(local.selected_date_time().timeSpec(), Qt::LocalTime);
    }

    // The dialog as the timelines run it (a popup): digits typed after a click on
    // its time field change the time where the cursor stands.
    void typed_time()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
        SelectDateTimeDialog dialog(server_moment(), nullptr, &clock);
        dialog.setWindowFlags(Qt::Popup);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* time = dialog.findChild<QTimeEdit*>(QStringLiteral("time"));
        auto* line = time->findChild<QLineEdit*>();
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, before_first_digit(line));
        QTest::keyClicks(nullptr, QStringLiteral("20"));
        QCOMPARE(time->time(), QTime(20, 7, 9));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(nullptr, QStringLiteral("071530"));
        QCOMPARE(time->time(), QTime(7, 15, 30));
        QCOMPARE(dialog.selected_date_time().time(), QTime(7, 15, 30));
        dialog.reject();
    }

    // A local time that the clock skips gives the next valid one, as Qt moves times
    // in the gap: 02:30 on the night summer time starts in Berlin is 03:30.
    void local_time_in_a_daylight_saving_gap()
    {
        testsupport::local_time_zone berlin("Europe/Berlin");
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
        SelectDateTimeDialog dialog(QDateTime(QDate(2024, 3, 30), QTime(2, 30)), nullptr, &clock);
        dialog.calendar_widget()->set_date(QDate(2024, 3, 31));
        const QDateTime chosen = dialog.selected_date_time();
        QVERIFY(chosen.isValid());
        QCOMPARE(chosen, QDateTime(QDate(2024, 3, 31), QTime(3, 30)));
        QCOMPARE(chosen.toSecsSinceEpoch(), qint64(1711848600));
        // Outside the gap, and at the autumn change, the reading stays as it is.
        dialog.calendar_widget()->set_date(QDate(2024, 10, 27));
        QCOMPARE(dialog.selected_date_time().time(), QTime(2, 30));
    }
};

// The time field and its hour, minute and second popup.
class time_edit_test : public QObject
{
    Q_OBJECT

private slots:
    // A press on the enabled field (or its line edit) opens the popup under it,
    // at the field's time, once the press has been handled; a disabled one not.
    void press_opens_the_popup()
    {
        VTimeEdit edit;
        edit.setTime(QTime(9, 15));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTest::mousePress(edit.findChild<QLineEdit*>(), Qt::LeftButton);
        QVERIFY(edit.popup()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(edit.popup()->isVisible(), testsupport::event_deadline_ms);
        QCOMPARE(edit.popup()->pos(), edit.mapToGlobal(QPoint(0, edit.height())));
        QCOMPARE(edit.select()->findChild<QSpinBox*>(QStringLiteral("hour"))->value(), 9);
        QCOMPARE(edit.select()->findChild<QSpinBox*>(QStringLiteral("minute"))->value(), 15);
        QCOMPARE(edit.select()->findChild<QSpinBox*>(QStringLiteral("second"))->value(), 0);
        QTest::mouseRelease(edit.findChild<QLineEdit*>(), Qt::LeftButton);
        edit.popup()->hide();

        edit.setEnabled(false);
        QTest::mousePress(&edit, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(edit.popup()->isHidden());
    }

    // Under a window manager that places a dialog after it was shown, the window's
    // own idea of its place can lag (a clip dialog centred on the screen thought
    // itself at 0,0, and the popup opened at the screen's top-left): the press
    // carries the window system's screen position, and the popup opens under the
    // field there.
    void popup_under_the_field_where_the_press_says()
    {
        VTimeEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        auto* line = edit.findChild<QLineEdit*>();
        const QPoint at(8, line->height() / 2);
        const QPoint moved(509, 223);
        const QPoint screen = line->mapToGlobal(at) + moved;
        QMouseEvent press(QEvent::MouseButtonPress, at, screen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(line, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, screen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(line, &release);
        QTRY_VERIFY_WITH_TIMEOUT(edit.popup()->isVisible(), testsupport::event_deadline_ms);
        QCOMPARE(edit.popup()->pos(), edit.mapToGlobal(QPoint(0, edit.height())) + moved);
        edit.popup()->hide();
    }

    // key: the focus arrives while the user's Tab (Shift+Tab for backtab) is down;
    // a tab reason without it is the program moving the focus on.
    void focus_reasons_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("opens");
        QTest::newRow("tab") << int(Qt::TabFocusReason) << true << true << true;
        QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true << true << true;
        QTest::newRow("tab reason without the key") << int(Qt::TabFocusReason) << false << true << false;
        QTest::newRow("backtab reason without the key") << int(Qt::BacktabFocusReason) << false << true << false;
        QTest::newRow("program") << int(Qt::OtherFocusReason) << false << true << false;
        QTest::newRow("window activation") << int(Qt::ActiveWindowFocusReason) << false << true << false;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << false << true << false;
        QTest::newRow("tab, disabled") << int(Qt::TabFocusReason) << true << false << false;
    }

    void focus_reasons()
    {
        QFETCH(int, reason);
        QFETCH(bool, key);
        QFETCH(bool, enabled);
        QFETCH(bool, opens);
        VTimeEdit edit;
        edit.setEnabled(enabled);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // The key goes elsewhere, as a Tab pressed in the previous field does.
        QObject elsewhere;
        const Qt::Key tab = reason == Qt::BacktabFocusReason ? Qt::Key_Backtab : Qt::Key_Tab;
        QKeyEvent press(QEvent::KeyPress, tab, Qt::NoModifier);
        if (key)
            QApplication::sendEvent(&elsewhere, &press);
        QFocusEvent focus(QEvent::FocusIn, Qt::FocusReason(reason));
        QApplication::sendEvent(&edit, &focus);
        QKeyEvent release(QEvent::KeyRelease, tab, Qt::NoModifier);
        QApplication::sendEvent(&elsewhere, &release);
        QCOMPARE(edit.popup()->isVisible(), opens);
    }

    // Digits typed after a click on the field go where its cursor stands, though
    // the popup the click opened takes the keyboard; the popup follows. The keys go
    // where the application sends them (QTest's routing to the open popup).
    void typed_digits_after_a_click()
    {
        QWidget window;
        auto* edit = new VTimeEdit(&window);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit->setTime(QTime(8, 56, 15));
        edit->resize(120, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* line = edit->findChild<QLineEdit*>();
        // Before the hour's first digit.
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, before_first_digit(line));
        QTRY_VERIFY_WITH_TIMEOUT(edit->popup()->isVisible(), testsupport::event_deadline_ms);
        QCOMPARE(edit->currentSection(), QDateTimeEdit::HourSection);
        QTest::keyClicks(nullptr, QStringLiteral("20"));
        QCOMPARE(edit->time(), QTime(20, 56, 15));
        QCOMPARE(edit->select()->findChild<QSpinBox*>(QStringLiteral("hour"))->value(), 20);
        // The whole text chosen and typed anew, with the keypad's digits.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A, Qt::ControlModifier);
        for (const QChar digit : QStringLiteral("071530"))
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(Qt::Key_0 + digit.digitValue()), Qt::KeypadModifier);
        QCOMPARE(edit->time(), QTime(7, 15, 30));
        QCOMPARE(edit->select()->findChild<QSpinBox*>(QStringLiteral("second"))->value(), 30);
        edit->popup()->hide();
    }

    // Field and popup stay in step both ways, at once.
    void popup_and_field_in_step()
    {
        VTimeEdit edit;
        edit.setTime(QTime(9, 15));
        edit.show();
        edit.open_popup();
        auto* hour = edit.select()->findChild<QSpinBox*>(QStringLiteral("hour"));
        QCOMPARE(hour->value(), 9);
        hour->setValue(10);
        QCOMPARE(edit.time(), QTime(10, 15));
        edit.setTime(QTime(11, 16, 17));
        QCOMPARE(edit.select()->findChild<QSpinBox*>(QStringLiteral("minute"))->value(), 16);
        QCOMPARE(edit.select()->findChild<QSpinBox*>(QStringLiteral("second"))->value(), 17);
    }

    // set_time fills the boxes in order; each change reports the boxes set so far.
    void select_reports_box_by_box()
    {
        VTimeSelect select;
        select.set_time(QTime(1, 2, 3));
        QSignalSpy changed(&select, &VTimeSelect::changed);
        select.set_time(QTime(4, 5, 6));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(0).first().toTime(), QTime(4, 2, 3));
        QCOMPARE(changed.at(1).first().toTime(), QTime(4, 5, 3));
        QCOMPARE(changed.at(2).first().toTime(), QTime(4, 5, 6));
        select.set_time(QTime(4, 5, 6));
        QCOMPARE(changed.count(), 3);
    }
};

VELUNAR_TEST(select_date_time_test)
VELUNAR_TEST(time_edit_test)

#include "test_date_time_pickers.moc"
