#include "core/utils/manual_clock.h"
#include "core/utils/text_format.h"
#include "events/VMessages.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

namespace {

QString label_text(VMessages& dialog, const QString& name)
{
    auto* label = dialog.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

QStringList rows(VMessages& dialog)
{
    QStringList out;
    for (int i = 0; i < dialog.history()->count(); ++i)
        out << dialog.history()->item(i)->text();
    return out;
}

} // namespace

// The system messages dialog: the latest message on top, every message listed with
// its time, clearing, and coming to the front with each message.
class messages_test : public QObject
{
    Q_OBJECT

private slots:
    void messages_and_clearing()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        VMessages dialog(nullptr, &clock);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Сообщения системы"));
        QVERIFY(dialog.isHidden());
        dialog.add_message(false, QStringLiteral("Связь с сервером восстановлена"));
        QVERIFY(dialog.isVisible());
        const QString first_time = utils::date_time_text(clock.now(), false, false);
        QCOMPARE(first_time, QStringLiteral("05.03.2024, 14:07:09"));
        clock.advance(61000);
        dialog.add_message(true, QStringLiteral("Связь с сервером потеряна"));
        QCOMPARE(label_text(dialog, "message_type_l"), QStringLiteral("Предупреждение"));
        QCOMPARE(label_text(dialog, "message_l"), QStringLiteral("Связь с сервером потеряна"));
        QVERIFY(!dialog.findChild<QLabel*>("icon_l")->pixmap()->isNull());
        QCOMPARE(rows(dialog), (QStringList{"[05.03.2024, 14:07:09] Уведомление: Связь с сервером восстановлена",
                                            "[05.03.2024, 14:08:10] Предупреждение: Связь с сервером потеряна"}));

        auto* clear = dialog.findChild<QPushButton*>("btn_clear");
        QCOMPARE(clear->text(), QStringLiteral("Очистить"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(rows(dialog).isEmpty());
        QVERIFY(!dialog.history()->isEnabled());
        QVERIFY(!clear->isEnabled());
        QCOMPARE(label_text(dialog, "message_l"), QString());
        QCOMPARE(label_text(dialog, "message_type_l"), QString());
        QVERIFY(!dialog.findChild<QLabel*>("icon_l")->pixmap() || dialog.findChild<QLabel*>("icon_l")->pixmap()->isNull());

        // Closing keeps nothing from coming back: the next message shows the dialog
        // again with the list and the button enabled.
        dialog.reject();
        QVERIFY(dialog.isHidden());
        dialog.add_message(false, QStringLiteral("Снова"));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.history()->isEnabled());
        QVERIFY(clear->isEnabled());
        QCOMPARE(rows(dialog), QStringList{"[05.03.2024, 14:08:10] Уведомление: Снова"});
        QCOMPARE(label_text(dialog, "message_type_l"), QStringLiteral("Уведомление"));
    }
};

VELUNAR_TEST(messages_test)
#include "test_messages.moc"
