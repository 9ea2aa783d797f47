#include "api/client.h"
#include "core/utils/manual_clock.h"
#include "archive/VCalendar.h"
#include "archive/VDateEdit.h"
#include "db/server.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QThreadPool>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

using data_model = VCalendar::VCalendarData;

// Cameras of both test servers: archive depths of one day, two days, one hour and
// four days; camera 5 has none.
const QByteArray cameras_fixture = R"([
  {"CameraID": 1, "Name": "День", "Quota": 86400},
  {"CameraID": 2, "Name": "Два дня", "Quota": 172800},
  {"CameraID": 3, "Name": "Час", "Quota": 3600},
  {"CameraID": 4, "Name": "Четыре дня", "Quota": 345600},
  {"CameraID": 5, "Name": "Без архива"}
])";

QDate day(int y, int m, int d)
{
    return QDate(y, m, d);
}

QList<QDate> sorted(QList<QDate> days)
{
    std::sort(days.begin(), days.end());
    return days;
}

} // namespace

// The month grid, selection by pointer, and the days marked from the cameras'
// archive depth, asked of the servers off the GUI thread.
class calendar_test : public QObject
{
    Q_OBJECT

private:
    testsupport::temp_dir fixtures;
    testsupport::test_server main_server;
    testsupport::test_server other_server;
    QString other_ident;

    static QTableView* table_of(VCalendar& calendar)
    {
        return calendar.findChild<QTableView*>(QStringLiteral("table"));
    }

    static QString label_of(VCalendar& calendar)
    {
        return calendar.findChild<QLabel*>(QStringLiteral("month_l"))->text();
    }

    static void press(VCalendar& calendar, const QDate& date)
    {
        QTableView* table = table_of(calendar);
        const QModelIndex cell = calendar.model().index_of(date);
        QVERIFY(cell.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    }

    int camera_requests(testsupport::test_server& server)
    {
        int n = 0;
        for (const testsupport::logged_request& r : server.requests())
            n += r.path.compare(QLatin1String("/api/getCameras"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n;
    }

    // The days a shown calendar marks for the cameras at the clock's time.
    QList<QDate> marked_days(utils::manual_clock& clock, const common::camera::ident_list& cameras)
    {
        VCalendar calendar(nullptr, &clock);
        QSignalSpy updated(&calendar, &VCalendar::archive_days_updated);
        calendar.set_cameras(cameras);
        calendar.show();
        if (!updated.wait(testsupport::event_deadline_ms))
            return {QDate()};
        return sorted(calendar.found_days());
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        testsupport::use_russian_locale();
        QVERIFY(fixtures.write(QStringLiteral("cameras.json"), cameras_fixture));
        QFile users(QStringLiteral(VELUNAR_TEST_DATA_DIR "/users.json"));
        QVERIFY(users.open(QIODevice::ReadOnly));
        QVERIFY(fixtures.write(QStringLiteral("users.json"), users.readAll()));
        QVERIFY2(main_server.start(fixtures.path()), qPrintable(main_server.error_text()));
        QVERIFY2(other_server.start(fixtures.path()), qPrintable(other_server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), main_server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY2(db::servers::instance()->add(QStringLiteral("other"), other_server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
        other_ident = db::servers::instance()->idents().value(1);
        QVERIFY(!other_ident.isEmpty());
    }

    void cleanup()
    {
        // No reset: it would end the sessions, and a signed-in-again request counts twice.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Six weeks from Monday: a month that begins on a Monday shows the whole week
    // before, one that begins on a Sunday six days of it.
    void month_grid_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("first_cell");
        QTest::addColumn<QString>("label");
        QTest::newRow("April 2024 begins on a Monday") << day(2024, 4, 1) << day(2024, 3, 25) << "Апрель 2024";
        QTest::newRow("September 2024 begins on a Sunday") << day(2024, 9, 1) << day(2024, 8, 26) << "Сентябрь 2024";
        QTest::newRow("March 2024 begins on a Friday") << day(2024, 3, 1) << day(2024, 2, 26) << "Март 2024";
    }

    void month_grid()
    {
        QFETCH(QDate, month);
        QFETCH(QDate, first_cell);
        QFETCH(QString, label);
        utils::manual_clock clock(QDateTime(QDate(2024, 12, 31), QTime(12, 0)));
        VCalendar calendar(nullptr, &clock);
        calendar.set_date(month.addDays(9));
        QCOMPARE(label_of(calendar), label);
        const data_model& model = calendar.model();
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.columnCount(), 7);
        for (int c = 0; c < 7; ++c) {
            const QModelIndex cell = model.index(0, c);
            QCOMPARE(model.data(cell, data_model::date_role).toDate(), first_cell.addDays(c));
            QCOMPARE(model.data(cell, Qt::DisplayRole).toInt(), first_cell.addDays(c).day());
            if (first_cell.addDays(c) < month)
                QCOMPARE(model.data(cell, Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
        }
        QCOMPARE(model.index_of(month).column(), month.dayOfWeek() - 1);
        QCOMPARE(model.data(model.index_of(month), Qt::TextAlignmentRole).toInt(), 132);
        QVERIFY(!model.data(model.index_of(month), Qt::ForegroundRole).isValid());
        QCOMPARE(model.data(model.index(5, 6), data_model::date_role).toDate(), first_cell.addDays(41));
        QVERIFY(!model.index_of(first_cell.addDays(-1)).isValid());
        QVERIFY(!model.index_of(first_cell.addDays(42)).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QLocale().dayName(1, QLocale::ShortFormat));
    }

    // A press on a past day of the month before selects it once and turns there;
    // days after today neither select nor emit; set_date emits nothing.
    void pressing_days()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
        VCalendar calendar(nullptr, &clock);
        calendar.resize(300, 300);
        QSignalSpy selected(&calendar, &VCalendar::date_selected);
        calendar.set_date(day(2024, 4, 8));
        calendar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendar));
        QCOMPARE(selected.count(), 0);
        QVERIFY(calendar.model().data(calendar.model().index_of(day(2024, 4, 10)), data_model::today_role).toBool());
        QVERIFY(!calendar.model().data(calendar.model().index_of(day(2024, 4, 9)), data_model::today_role).toBool());

        press(calendar, day(2024, 3, 30));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toDate(), day(2024, 3, 30));
        QCOMPARE(calendar.selected_date(), day(2024, 3, 30));
        QCOMPARE(calendar.shown_month(), day(2024, 3, 1));
        QCOMPARE(label_of(calendar), QStringLiteral("Март 2024"));
        QCOMPARE(table_of(calendar)->selectionModel()->selectedIndexes(),
                 QModelIndexList{calendar.model().index_of(day(2024, 3, 30))});

        // Back to April: the 11th and later are after today.
        calendar.set_date(day(2024, 4, 8));
        selected.clear();
        press(calendar, day(2024, 4, 11));
        press(calendar, day(2024, 4, 30));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(calendar.selected_date(), day(2024, 4, 8));
        QVERIFY(!(calendar.model().flags(calendar.model().index_of(day(2024, 4, 11))) & Qt::ItemIsSelectable));
        QVERIFY(calendar.model().flags(calendar.model().index_of(day(2024, 4, 10))) & Qt::ItemIsSelectable);
        press(calendar, day(2024, 4, 10));
        QCOMPARE(selected.count(), 1);
    }

    // A wheel turn over the days: up goes back a month, down (or sideways) on.
    void wheel_turns_months()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
        VCalendar calendar(nullptr, &clock);
        calendar.set_date(day(2024, 4, 8));
        QSignalSpy selected(&calendar, &VCalendar::date_selected);
        QWidget* viewport = table_of(calendar)->viewport();
        const auto turn = [viewport](int dy, int dx) {
            QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(dx, dy),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        };
        turn(120, 0);
        QCOMPARE(calendar.shown_month(), day(2024, 3, 1));
        QCOMPARE(label_of(calendar), QStringLiteral("Март 2024"));
        turn(-120, 0);
        turn(0, 120);
        QCOMPARE(calendar.shown_month(), day(2024, 5, 1));
        QCOMPARE(calendar.selected_date(), day(2024, 4, 8));
        QCOMPARE(selected.count(), 0);
        calendar.on_prev_month_btn_clicked();
        QCOMPARE(calendar.shown_month(), day(2024, 4, 1));
        QCOMPARE(table_of(calendar)->currentIndex(), calendar.model().index_of(day(2024, 4, 8)));
    }

    // The days after the start of the archive depth, counted back from now; the
    // start's own day is not marked.
    void marked_by_quota_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("camera");
        QTest::addColumn<QList<int>>("days_back");
        QTest::newRow("10:00, one day") << QTime(10, 0) << 1 << QList<int>{0};
        QTest::newRow("10:00, two days") << QTime(10, 0) << 2 << QList<int>{1, 0};
        QTest::newRow("10:00, one hour") << QTime(10, 0) << 3 << QList<int>{};
        QTest::newRow("00:30, one hour") << QTime(0, 30) << 3 << QList<int>{0};
        QTest::newRow("no quota") << QTime(10, 0) << 5 << QList<int>{};
        QTest::newRow("not listed") << QTime(10, 0) << 77 << QList<int>{};
    }

    void marked_by_quota()
    {
        QFETCH(QTime, now);
        QFETCH(int, camera);
        QFETCH(QList<int>, days_back);
        const QDate today(2024, 4, 10);
        utils::manual_clock clock(QDateTime(today, now));
        QList<QDate> expected;
        for (int back : days_back)
            expected << today.addDays(-back);
        QCOMPARE(marked_days(clock, {common::camera::ident(QString(), uint(camera))}), expected);
    }

    // Marked days are bold, and in the month on show drawn in the accent colour.
    void marks_in_the_model()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 1), QTime(10, 0)));
        VCalendar calendar(nullptr, &clock);
        QSignalSpy updated(&calendar, &VCalendar::archive_days_updated);
        QSignalSpy changed(&calendar.model(), &QAbstractItemModel::dataChanged);
        calendar.set_cameras({common::camera::ident(QString(), 2)});
        calendar.show();
        QVERIFY(updated.wait(testsupport::event_deadline_ms));
        const data_model& model = calendar.model();
        const QModelIndex today = model.index_of(day(2024, 4, 1));
        const QModelIndex yesterday = model.index_of(day(2024, 3, 31));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model.data(today, Qt::FontRole).value<QFont>().weight(), 75);
        QCOMPARE(model.data(today, Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#0795df")));
        QCOMPARE(model.data(yesterday, Qt::FontRole).value<QFont>().weight(), 75);
        QCOMPARE(model.data(yesterday, Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
        QVERIFY(!model.data(model.index_of(day(2024, 3, 30)), Qt::FontRole).isValid());
    }

    // One camera list per server and run, asked as the account's device mode says;
    // an unknown server or camera marks nothing and the cameras after it still do.
    void cameras_of_two_servers()
    {
        main_server.clear_requests();
        other_server.clear_requests();
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(10, 0)));
        const QList<QDate> days = marked_days(
            clock, {common::camera::ident(QStringLiteral("{00000000-0000-0000-0000-00000000dead}"), 4),
                    common::camera::ident(QString(), 77), common::camera::ident(QString(), 2),
                    common::camera::ident(other_ident, 3), common::camera::ident(other_ident, 1),
                    common::camera::ident(QString(), 5)});
        // Four days of camera 4 would show the unknown server taken for another.
        QCOMPARE(days, (QList<QDate>{day(2024, 4, 9), day(2024, 4, 10)}));
        QCOMPARE(camera_requests(main_server), 1);
        QCOMPARE(camera_requests(other_server), 1);
        const bool devices = db::servers::instance()->find(QString())->api()->hasGetCamerasDevices();
        for (const testsupport::logged_request& r : main_server.requests())
            QCOMPARE(r.has(QStringLiteral("SkipDevices")), devices);
    }

    // Cameras given to a hidden calendar start nothing; showing it does.
    void hidden_calendar_waits()
    {
        main_server.clear_requests();
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(10, 0)));
        VCalendar calendar(nullptr, &clock);
        QSignalSpy updated(&calendar, &VCalendar::archive_days_updated);
        calendar.set_cameras({common::camera::ident(QString(), 1)});
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(camera_requests(main_server), 0);
        calendar.show();
        QVERIFY(updated.wait(testsupport::event_deadline_ms));
        QCOMPARE(camera_requests(main_server), 1);
        QCOMPARE(calendar.found_days(), QList<QDate>{day(2024, 4, 10)});
    }

    // While a run waits on its server, a new one starts and ends without it, and
    // the calendar goes away without waiting: the held run ends unseen.
    void held_run_is_never_waited_for()
    {
        main_server.clear_requests();
        QVERIFY(main_server.add_rule(testsupport::rule(QStringLiteral("/api/getCameras")).delay(10000)));
        utils::manual_clock clock(QDateTime(QDate(2024, 4, 10), QTime(10, 0)));
        auto calendar = std::make_unique<VCalendar>(nullptr, &clock);
        QSignalSpy updated(calendar.get(), &VCalendar::archive_days_updated);
        calendar->set_cameras({common::camera::ident(QString(), 1)});
        calendar->show();
        QTRY_COMPARE_WITH_TIMEOUT(camera_requests(main_server), 1, 30000);

        // The rule held only the first request: the second run is answered.
        calendar->set_cameras({common::camera::ident(QString(), 2)});
        QVERIFY(updated.wait(testsupport::event_deadline_ms));
        QCOMPARE(calendar->found_days(), (QList<QDate>{day(2024, 4, 10), day(2024, 4, 9)}));
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 1,
                                  testsupport::event_deadline_ms);

        calendar.reset();
        // Gone while its first run still waits for the server.
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // The date field's popup calendar follows the field, and a chosen day comes back.
    void date_edit_and_its_calendar()
    {
        VDateEdit edit;
        edit.setDate(day(2024, 3, 5));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QCOMPARE(edit.popup()->size(), QSize(300, 300));
        QCOMPARE(edit.calendar()->selected_date(), day(2024, 3, 5));
        QTest::mousePress(edit.findChild<QLineEdit*>(), Qt::LeftButton);
        QTest::mouseRelease(edit.findChild<QLineEdit*>(), Qt::LeftButton);
        QVERIFY(edit.popup()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(edit.popup()->isVisible(), testsupport::event_deadline_ms);
        QCOMPARE(edit.popup()->pos(), edit.mapToGlobal(QPoint(0, edit.height())));
        emit edit.calendar()->date_selected(day(2024, 3, 7));
        QCOMPARE(edit.date(), day(2024, 3, 7));
        edit.popup()->hide();

        // A tab reason without the user's Tab key: the program moved the focus.
        QFocusEvent tab(QEvent::FocusIn, Qt::BacktabFocusReason);
        QApplication::sendEvent(&edit, &tab);
        QVERIFY(edit.popup()->isHidden());

        edit.setEnabled(false);
        QTest::mousePress(edit.findChild<QLineEdit*>(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(edit.popup()->isHidden());
    }

    // The interface's language whatever the system's: with an English default locale
    // the calendar names its days and month in Russian and the date field writes
    // a Russian date.
    void russian_names_whatever_the_system_locale()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        VDateEdit edit;
        edit.setDate(day(2026, 12, 11));
        VCalendar* calendar = edit.calendar();
        QStringList days;
        for (int section = 0; section < 7; ++section)
            days << table_of(*calendar)->model()->headerData(section, Qt::Horizontal).toString();
        const QString month = calendar->findChild<QLabel*>(QStringLiteral("month_l"))->text();
        const QString text = edit.text();
        testsupport::use_russian_locale();
        QCOMPARE(days, (QStringList{"пн", "вт", "ср", "чт", "пт", "сб", "вс"}));
        QCOMPARE(month, QStringLiteral("Декабрь 2026"));
        QCOMPARE(text, QStringLiteral("11.12.2026"));
    }

    // With the calendar open, Backtab and Tab move the focus through it and leave the
    // date as it was: only a chosen day changes it.
    void tab_in_the_open_calendar_keeps_the_date()
    {
        QWidget window;
        auto* edit = new VDateEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        const QDate start = QDate::currentDate().addDays(-5);
        edit->setDate(start);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(edit->findChild<QLineEdit*>(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(edit->popup()->isVisible(), testsupport::event_deadline_ms);

        QSignalSpy changed(edit, &QDateEdit::dateChanged);
        QList<QWidget*> focused;
        // Key presses go where Qt sends them while a popup is open: its focus widget.
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QWidget* popup = QApplication::activePopupWidget();
            QVERIFY(popup);
            QWidget* target = popup->focusWidget() ? popup->focusWidget() : popup;
            QTest::keyClick(target, key, modifiers);
            focused << popup->focusWidget();
        };
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Tab, Qt::NoModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(edit->date(), start);
        QCOMPARE(changed.size(), 0);
        // The focus went round the calendar's controls.
        QVERIFY(QSet<QWidget*>(focused.begin(), focused.end()).size() > 1);
        edit->popup()->hide();
    }

    // The user's Tab and Backtab into the field open the calendar; the focus that Qt
    // moves on, with a tab reason, from a focused field being disabled opens nothing.
    void tab_key_opens_only_by_the_user()
    {
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* edit = new VDateEdit(&window);
        auto* after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        before->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(before->hasFocus(), testsupport::event_deadline_ms);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(edit->hasFocus());
        QVERIFY(edit->popup()->isVisible());
        edit->popup()->hide();

        after->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(after->hasFocus(), testsupport::event_deadline_ms);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(edit->hasFocus());
        QVERIFY(edit->popup()->isVisible());
        edit->popup()->hide();

        before->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(before->hasFocus(), testsupport::event_deadline_ms);
        before->setEnabled(false);
        QVERIFY(edit->hasFocus());
        QCoreApplication::processEvents();
        QVERIFY(edit->popup()->isHidden());
    }
};

VELUNAR_TEST(calendar_test)

#include "test_calendar.moc"
