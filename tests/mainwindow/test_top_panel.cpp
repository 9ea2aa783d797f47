// The main window's header: its buttons' signals, the sign-out question and the
// placing of the back button and the section name.
#include "../app/startup/modal_answers.h"
#include "mainwindow/VTopPanel.h"
#include "support/test_support.h"
#include "widgets/VElidedButton.h"

#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TopPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void settings_button_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("settings");
        QTest::addColumn<int>("engineering");
        QTest::newRow("plain click") << Qt::KeyboardModifiers() << 1 << 0;
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 0;
        QTest::newRow("Ctrl+Alt") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << 0 << 1;
    }

    void settings_button()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, settings);
        QFETCH(int, engineering);
        VTopPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* button = panel.findChild<QPushButton*>(QStringLiteral("settings_btn"));
        QVERIFY(button);
        QSignalSpy settings_spy(&panel, &VTopPanel::settings_clicked);
        QSignalSpy engineering_spy(&panel, &VTopPanel::engineering_menu);
        QSignalSpy section_spy(&panel, &VTopPanel::section_clicked);
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
        QCOMPARE(settings_spy.count(), settings);
        QCOMPARE(engineering_spy.count(), engineering);
        QCOMPARE(section_spy.count(), 0);
        if (engineering)
            QCOMPARE(engineering_spy.first().first().toPoint(), button->mapToGlobal(QPoint(0, button->height())));
    }

    void sign_out_asks_first_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("emitted");
        QTest::newRow("yes") << QStringLiteral("yes") << 1;
        QTest::newRow("no") << QStringLiteral("no") << 0;
        QTest::newRow("closed") << QStringLiteral("close") << 0;
    }

    void sign_out_asks_first()
    {
        QFETCH(QString, answer);
        QFETCH(int, emitted);
        // The panel in a window, as in the main window: the box is asked over the
        // window, outside the panel whose style sheet flattens its buttons.
        QWidget host;
        auto* panel_ptr = new VTopPanel(&host);
        VTopPanel& panel = *panel_ptr;
        panel.setLogoutVisible(true);
        host.show();
        QSignalSpy logout(&panel, &VTopPanel::logout_clicked);
        startup_test::modal_answers answers({answer});
        QWidget* box_parent = nullptr;
        answers.set_inspector([&box_parent](QWidget* box) { box_parent = box->parentWidget(); });
        panel.findChild<QPushButton*>(QStringLiteral("logout_btn"))->click();
        QCOMPARE(box_parent, &host);
        QCOMPARE(logout.count(), emitted);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Выход"));
        QCOMPARE(answers.seen.first().text, QStringLiteral("Выйти из аккаунта?"));
    }

    void back_button_stands_where_the_side_navigation_ends()
    {
        VTopPanel panel;
        panel.resize(1200, 48);
        panel.show();
        auto* back = panel.findChild<QToolButton*>(QStringLiteral("back_btn"));
        auto* section = panel.findChild<VElidedButton*>(QStringLiteral("section_name_btn"));
        QVERIFY(back && section);
        QVERIFY(back->isHidden());
        panel.setSectionName(QString(200, QLatin1Char('x')));
        QCOMPARE(section->text(), QStringLiteral(" ") + QString(200, QLatin1Char('x')));
        QCOMPARE(section->maximumWidth(), VTopPanel::section_name_max_width);

        panel.setSideNavWidth(300);
        panel.setBackVisible(true);
        QVERIFY(!back->isHidden());
        QCOMPARE(back->x(), 300);
        QCOMPARE(section->maximumWidth(), 290);
        QCOMPARE(panel.leftWidget()->width(), back->width() + 300);

        panel.setBackVisible(false);
        QVERIFY(back->isHidden());
        QCOMPARE(section->maximumWidth(), VTopPanel::section_name_max_width);
    }

    void states_and_tooltips()
    {
        VTopPanel panel;
        auto* section = panel.findChild<VElidedButton*>(QStringLiteral("section_name_btn"));
        QCOMPARE(section->toolTip(), QStringLiteral("Свернуть боковую панель"));
        panel.setSideNavCollapsed(true);
        QCOMPARE(section->toolTip(), QStringLiteral("Развернуть боковую панель"));
        QVERIFY(panel.findChild<QWidget*>(QStringLiteral("logout_btn"))->isHidden());
        QVERIFY(panel.findChild<QWidget*>(QStringLiteral("play_sound_btn"))->isHidden());
        QVERIFY(!panel.findChild<QWidget*>(QStringLiteral("profiles_btn"))->isHidden());
        panel.setProfilesVisible(false);
        QVERIFY(panel.findChild<QWidget*>(QStringLiteral("profiles_btn"))->isHidden());

        auto* download = panel.findChild<QPushButton*>(QStringLiteral("download_btn"));
        panel.setDownloadsColor(QColor(255, 0, 0));
        const QImage red = download->icon().pixmap(24, 24).toImage();
        bool painted = false;
        for (int y = 0; y < red.height() && !painted; ++y) {
            for (int x = 0; x < red.width() && !painted; ++x) {
                const QColor c = red.pixelColor(x, y);
                if (c.alpha() == 255) {
                    painted = true;
                    QCOMPARE(c, QColor(255, 0, 0));
                }
            }
        }
        QVERIFY(painted);
    }
};

VELUNAR_TEST(TopPanelTest)
#include "test_top_panel.moc"
