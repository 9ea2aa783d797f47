#include "events/VAlarmMonitorPanel.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

class alarm_monitor_panel_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // The form: names, texts for assistive technology and the two lists.
    void form()
    {
        VAlarmMonitorPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("VAlarmMonitorPanel"));
        QCOMPARE(panel.size(), QSize(800, 64));
        const QList<QPair<QString, QString>> named{
            {"grid_size", "Размер сетки мониторинга"},
            {"display_time", "Время отображения события"},
            {"next_events_btn", "Следующие события"},
            {"clear_events_btn", "Очистить очередь событий"},
            {"settings_btn", "Настройки тревожного экрана"},
            {"fullscreen_btn", "Полноэкранный просмотр"},
        };
        for (const auto& pair : named) {
            auto* widget = panel.findChild<QWidget*>(pair.first);
            QVERIFY2(widget, qPrintable(pair.first));
            QCOMPARE(widget->accessibleName(), pair.second);
            if (auto* button = qobject_cast<QToolButton*>(widget)) {
                QCOMPARE(button->toolTip(), pair.second);
                QVERIFY(!button->icon().isNull());
            }
        }
        QStringList sides;
        for (int i = 0; i < panel.grid_size_box()->count(); ++i)
            sides << panel.grid_size_box()->itemText(i);
        QCOMPARE(sides, (QStringList{"1 камера", "2 × 2", "3 × 3"}));
        QCOMPARE(panel.display_time_box()->count(), 6);
        QCOMPARE(panel.display_time_box()->itemData(5).toInt(), 60);
        QVERIFY(panel.fullscreen_button()->isCheckable());
    }

    // At 0 only the lists, the mark and the two last buttons; a count shows the
    // label with its text and both queue buttons.
    void queue_count()
    {
        VAlarmMonitorPanel panel;
        panel.show();
        QVERIFY(panel.queue_label()->isHidden());
        QVERIFY(panel.next_events_button()->isHidden());
        QVERIFY(panel.clear_events_button()->isHidden());
        QVERIFY(!panel.settings_button()->isHidden());
        panel.set_queue_count(3);
        QCOMPARE(panel.queue_label()->text(), QStringLiteral("Событий в очереди: 3"));
        QVERIFY(panel.queue_label()->isVisible());
        QVERIFY(panel.next_events_button()->isVisible());
        QVERIFY(panel.clear_events_button()->isVisible());
        panel.set_queue_count(0);
        QVERIFY(panel.queue_label()->isHidden());
        QVERIFY(panel.next_events_button()->isHidden());
        QVERIFY(panel.clear_events_button()->isHidden());
    }

    void sse_status()
    {
        VAlarmMonitorPanel panel;
        panel.set_sse_status(true);
        QCOMPARE(panel.sse_label()->property("online").toBool(), true);
        QCOMPARE(panel.sse_label()->toolTip(), QStringLiteral("Сервер событий подключен"));
        QCOMPARE(panel.sse_label()->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
        panel.set_sse_status(false);
        QCOMPARE(panel.sse_label()->property("online").toBool(), false);
        QCOMPARE(panel.sse_label()->toolTip(), QStringLiteral("Подключение к серверу событий не установлено"));
    }

    // The program's selection emits nothing and keeps a list whose value is not
    // offered; a choice of the user emits its value.
    void selection_and_choices()
    {
        VAlarmMonitorPanel panel;
        panel.show();
        QSignalSpy times(&panel, &VAlarmMonitorPanel::display_time_changed);
        QSignalSpy sides(&panel, &VAlarmMonitorPanel::grid_changed);
        panel.set_selection(1, 10);
        QCOMPARE(panel.display_time_box()->currentText(), QStringLiteral("10 секунд"));
        panel.set_selection(2, 25);
        QCOMPARE(panel.grid_size_box()->currentText(), QStringLiteral("2 × 2"));
        QCOMPARE(panel.display_time_box()->currentText(), QStringLiteral("10 секунд"));
        QCOMPARE(times.count(), 0);
        QCOMPARE(sides.count(), 0);

        panel.display_time_box()->setFocus();
        QTest::keyClick(panel.display_time_box(), Qt::Key_Down);
        QCOMPARE(panel.display_time_box()->currentText(), QStringLiteral("15 секунд"));
        QCOMPARE(times.count(), 1);
        QCOMPARE(times.first().first().toUInt(), 15u);
        QTest::keyClick(panel.grid_size_box(), Qt::Key_Down);
        QCOMPARE(sides.count(), 1);
        QCOMPARE(sides.first().first().value<size_t>(), size_t(3));
    }

    void buttons()
    {
        VAlarmMonitorPanel panel;
        panel.set_queue_count(1);
        panel.show();
        QSignalSpy next(&panel, &VAlarmMonitorPanel::next_events);
        QSignalSpy clear(&panel, &VAlarmMonitorPanel::clear_events);
        QSignalSpy settings(&panel, &VAlarmMonitorPanel::settings);
        QSignalSpy fullscreen(&panel, &VAlarmMonitorPanel::fullscreen);
        panel.next_events_button()->click();
        panel.clear_events_button()->click();
        panel.settings_button()->click();
        QCOMPARE(next.count(), 1);
        QCOMPARE(clear.count(), 1);
        QCOMPARE(settings.count(), 1);
        panel.fullscreen_button()->click();
        QCOMPARE(fullscreen.count(), 1);
        QCOMPARE(fullscreen.first().first().toBool(), true);
        panel.setFullscreenChecked(false);
        QVERIFY(!panel.fullscreen_button()->isChecked());
        QCOMPARE(fullscreen.count(), 1);
    }
};

VELUNAR_TEST(alarm_monitor_panel_test)
#include "test_alarm_monitor_panel.moc"
