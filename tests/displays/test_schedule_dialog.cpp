#include "displays/VScheduleDialog.h"
#include "profile_settings.h"

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

using settings::structures::schedule_rule;

namespace {

QTime hm(const QString& text)
{
    return QTime::fromString(text, QStringLiteral("HH:mm"));
}

// The dialog's widgets by name.
struct dialog_parts {
    explicit dialog_parts(VScheduleDialog& d)
        : dialog(d)
        , kind(d.findChild<QComboBox*>(QStringLiteral("kind_combo")))
        , days(d.findChild<QWidget*>(QStringLiteral("days_container")))
        , start(d.findChild<QTimeEdit*>(QStringLiteral("start_time")))
        , end(d.findChild<QTimeEdit*>(QStringLiteral("end_time")))
        , wrap(d.findChild<QCheckBox*>(QStringLiteral("wrap_nights")))
        , warning(d.findChild<QLabel*>(QStringLiteral("warning_label")))
        , save(d.findChild<QPushButton*>(QStringLiteral("save_btn")))
    {
    }

    QCheckBox* day_box(int day) const
    {
        for (QCheckBox* box : days->findChildren<QCheckBox*>()) {
            if (box->property("day").toInt() == day)
                return box;
        }
        return nullptr;
    }

    VScheduleDialog& dialog;
    QComboBox* kind;
    QWidget* days;
    QTimeEdit* start;
    QTimeEdit* end;
    QCheckBox* wrap;
    QLabel* warning;
    QPushButton* save;
};

} // namespace

class test_schedule_dialog : public QObject
{
    Q_OBJECT

private slots:
    void starts_daily_from_eight_to_six()
    {
        VScheduleDialog dialog;
        dialog_parts parts(dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("VScheduleDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Добавление интервала"));
        QCOMPARE(dialog.size(), QSize(420, 220));
        QCOMPARE(parts.kind->count(), 4);
        QCOMPARE(parts.kind->itemText(3), QStringLiteral("По дням недели…"));
        QVERIFY(parts.days->isHidden());
        QVERIFY(parts.wrap->isHidden() && parts.wrap->isChecked());
        QVERIFY(parts.warning->isHidden());
        QVERIFY(parts.save->isEnabled());
        const schedule_rule r = dialog.rule();
        QCOMPARE(r.id, qint64(0));
        QCOMPARE(r.type, int(schedule_rule::daily));
        QCOMPARE(r.start_time, QTime(8, 0));
        QCOMPARE(r.end_time, QTime(18, 0));
        QVERIFY(r.days.isEmpty());
    }

    void validation_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("named");    // the other rule's owner name is known
        QTest::addColumn<bool>("own");      // an own rule at 07:00-09:00 on weekdays
        QTest::addColumn<bool>("saveable");
        QTest::addColumn<QString>("text");  // empty: hidden
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("wrap_shown");

        const QString red = QStringLiteral("color: #e0533d;");
        const QString amber = QStringLiteral("color: #e0a23d;");
        const QString grey = QStringLiteral("color: #999a9b;");
        QTest::newRow("overlap with a named profile")
            << "08:00" << "18:00" << true << false << false
            << QStringLiteral("Пересекается с профилем «Склад»: Пн–Пт, 17:00 – 19:00") << red << false;
        QTest::newRow("touching at 17:00") << "08:00" << "17:00" << true << false << true << QString() << QString()
                                           << false;
        QTest::newRow("overlap without owner names")
            << "08:00" << "18:00" << false << false << false
            << QStringLiteral("Пересекается с интервалом другого профиля: Пн–Пт, 17:00 – 19:00") << red << false;
        QTest::newRow("own overlap warns only")
            << "08:00" << "12:00" << true << true << true
            << QStringLiteral("Перекрывает другой интервал этого профиля: Пн–Пт, 07:00 – 09:00") << amber << false;
        QTest::newRow("a conflict wins over the around-the-clock hint")
            << "08:00" << "08:00" << false << false << false
            << QStringLiteral("Пересекается с интервалом другого профиля: Пн–Пт, 17:00 – 19:00") << red << false;
        QTest::newRow("night past midnight") << "22:00" << "06:00" << true << false << true << QString() << QString()
                                             << true;
        QTest::newRow("23:00-00:00 does not cross") << "23:00" << "00:00" << true << false << true << QString()
                                                    << QString() << false;
    }

    void validation()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, named);
        QFETCH(bool, own);
        QFETCH(bool, saveable);
        QFETCH(QString, text);
        QFETCH(QString, style);
        QFETCH(bool, wrap_shown);

        VScheduleDialog dialog;
        dialog_parts parts(dialog);
        const schedule_rule store = make_rule(schedule_rule::weekdays, QStringLiteral("17:00"), QStringLiteral("19:00"));
        dialog.setOtherRules({store}, named ? QStringList{QStringLiteral("Склад")} : QStringList());
        if (own)
            dialog.setOwnRules({make_rule(schedule_rule::weekdays, QStringLiteral("07:00"), QStringLiteral("09:00"))});
        parts.start->setTime(hm(start));
        parts.end->setTime(hm(end));

        QCOMPARE(parts.save->isEnabled(), saveable);
        QCOMPARE(!parts.warning->isHidden(), !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(parts.warning->text(), text);
            QCOMPARE(parts.warning->styleSheet(), style);
        }
        QCOMPARE(!parts.wrap->isHidden(), wrap_shown);
    }

    // A refused interval greys "Сохранить" out as the other dialogs grey theirs.
    void refused_save_looks_disabled()
    {
        VScheduleDialog dialog;
        dialog_parts parts(dialog);
        dialog.setOtherRules({make_rule(schedule_rule::weekdays, QStringLiteral("17:00"), QStringLiteral("19:00"))},
                             {QStringLiteral("Склад")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto background = [&] {
            const QImage shot = parts.save->grab().toImage();
            return QColor(shot.pixel(shot.width() / 2, 2)).name();
        };
        parts.end->setTime(hm(QStringLiteral("17:00")));
        QVERIFY(parts.save->isEnabled());
        QCOMPARE(background(), QStringLiteral("#0795df"));
        parts.end->setTime(hm(QStringLiteral("18:00")));
        QVERIFY(!parts.save->isEnabled());
        QCOMPARE(background(), QStringLiteral("#333537"));
        const QImage shot = parts.save->grab().toImage();
        bool grey_text = false;
        for (int x = 0; x < shot.width() && !grey_text; ++x) {
            for (int y = 0; y < shot.height() && !grey_text; ++y)
                grey_text = QColor(shot.pixel(x, y)).name() == QStringLiteral("#858c96");
        }
        QVERIFY2(grey_text, "the disabled text is not grey");
    }

    void around_the_clock_hint_data()
    {
        QTest::addColumn<QString>("time");
        QTest::newRow("08:00-08:00") << "08:00";
        QTest::newRow("00:00-00:00") << "00:00";
    }

    void around_the_clock_hint()
    {
        QFETCH(QString, time);
        VScheduleDialog dialog;
        dialog_parts parts(dialog);
        parts.start->setTime(hm(time));
        parts.end->setTime(hm(time));
        QVERIFY(parts.save->isEnabled());
        QVERIFY(!parts.warning->isHidden());
        QCOMPARE(parts.warning->text(), QStringLiteral("Начало и окончание совпадают — интервал круглосуточный"));
        QCOMPARE(parts.warning->styleSheet(), QStringLiteral("color: #999a9b;"));
        QVERIFY(parts.wrap->isHidden());
    }

    void custom_days_need_a_day()
    {
        VScheduleDialog dialog;
        dialog_parts parts(dialog);
        parts.kind->setCurrentIndex(parts.kind->findData(3));
        QVERIFY(!parts.days->isHidden());
        QVERIFY(!parts.save->isEnabled());
        QVERIFY(!parts.warning->isHidden());
        QCOMPARE(parts.warning->text(), QStringLiteral("Выберите хотя бы один день недели"));
        QCOMPARE(parts.warning->styleSheet(), QStringLiteral("color: #e0533d;"));

        parts.day_box(3)->setChecked(true);
        parts.day_box(1)->setChecked(true);
        QVERIFY(parts.save->isEnabled());
        QVERIFY(parts.warning->isHidden());
        QCOMPARE(dialog.rule().days, (QList<int>{1, 3}));

        parts.day_box(1)->setChecked(false);
        parts.day_box(3)->setChecked(false);
        QVERIFY(!parts.save->isEnabled());
        parts.kind->setCurrentIndex(parts.kind->findData(0));
        QVERIFY(parts.days->isHidden());
        QVERIFY(parts.warning->isHidden());
        QVERIFY(parts.save->isEnabled());
    }

    void edits_a_loaded_rule()
    {
        VScheduleDialog dialog;
        dialog_parts parts(dialog);
        schedule_rule rule = make_rule(schedule_rule::custom_days, QStringLiteral("22:00"), QStringLiteral("06:00"));
        rule.id = 42;
        rule.days = {5, 1};
        rule.wrap_nights = false;
        dialog.setRule(rule);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Редактирование интервала"));
        QVERIFY(!parts.days->isHidden());
        QVERIFY(!parts.wrap->isHidden());
        const schedule_rule back = dialog.rule();
        QCOMPARE(back.id, qint64(0));
        QCOMPARE(back.type, int(schedule_rule::custom_days));
        QCOMPARE(back.days, (QList<int>{1, 5}));
        QCOMPARE(back.start_time, QTime(22, 0));
        QCOMPARE(back.end_time, QTime(6, 0));
        QVERIFY(!back.wrap_nights);

        // Days of another type are kept in the boxes but not returned.
        parts.kind->setCurrentIndex(parts.kind->findData(1));
        QVERIFY(parts.days->isHidden());
        QVERIFY(dialog.rule().days.isEmpty());
        QVERIFY(parts.day_box(5)->isChecked());
    }
};

QTEST_MAIN(test_schedule_dialog)
#include "test_schedule_dialog.moc"
