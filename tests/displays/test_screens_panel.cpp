#include "core/utils/manual_clock.h"
#include "displays/VScreensPanel.h"
#include "support/rich_text_scan.h"
#include "support/test_support.h"
#include "widgets/VFlashingToolButton.h"
#include "widgets/VPagination.h"

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

common::camera::group named(int id, int level, const QString& name, const QList<common::camera::group>& children = {})
{
    common::camera::group g;
    g.id = id;
    g.level = level;
    g.name = name;
    g.groups = children;
    return g;
}

struct panel_fixture {
    utils::manual_clock clock;
    VScreensPanel panel{nullptr, &clock};

    panel_fixture() { panel.set_second_ms(1); }
    QComboBox* box(const char* name) { return panel.findChild<QComboBox*>(QLatin1String(name)); }
    VFlashingToolButton* switching() { return panel.findChild<VFlashingToolButton*>(QStringLiteral("autoswitch_btn")); }
    VPagination* pages() { return panel.findChild<VPagination*>(QStringLiteral("page")); }
    QTimer* timer() { return panel.findChild<QTimer*>(QStringLiteral("switch_timer")); }
};

} // namespace

class screens_panel_test : public QObject
{
    Q_OBJECT

private slots:
    void built()
    {
        panel_fixture f;
        QCOMPARE(f.box("grid")->currentText(), QStringLiteral("1 камера"));
        QCOMPARE(f.box("interval")->currentText(), QStringLiteral("20"));
        QCOMPARE(f.box("sort")->currentText(), QStringLiteral("Доступные камеры в начале"));
        QCOMPARE(f.box("sort")->count(), 4);
        QCOMPARE(f.box("sort")->itemText(3), QStringLiteral("По умолчанию"));
        QVERIFY(!f.switching()->isChecked());
        QVERIFY(!f.panel.isAutoswitchActive());
        QVERIFY(f.pages()->findChild<QWidget*>(QStringLiteral("page_size"))->isHidden());
        QCOMPARE(f.box("group")->toolTip(), QStringLiteral("Группа камер"));
        QCOMPARE(f.box("interval")->accessibleName(), QStringLiteral("Время переключения, в секундах"));
    }

    void groups_by_depth()
    {
        panel_fixture f;
        const common::camera::group tree =
            named(0, 0, QString(), {named(4, 0, "A", {named(5, 1, "B", {named(6, 2, "C")})}), named(7, 0, "D")});
        QSignalSpy group(&f.panel, &VScreensPanel::group_changed);
        f.panel.setGroups(tree, 3);
        QCOMPARE(f.box("group")->count(), 5);
        QCOMPARE(f.box("group")->currentText(), QStringLiteral("Все камеры"));
        QCOMPARE(f.box("group")->itemText(3), QStringLiteral("    C"));
        QCOMPARE(f.box("group")->itemText(4), QStringLiteral("D"));
        QVERIFY(!group.isEmpty());
        QCOMPARE(group.last(), (QList<QVariant>{true, 0u}));
        f.box("group")->setCurrentIndex(3);
        QCOMPARE(group.last(), (QList<QVariant>{false, 6u}));
    }

    // A group named with tables nested 5 000 deep: the mouse resting on the box shows
    // its name as written (its tool tip was guessed HTML, and Qt's layout of it
    // overflowed the stack).
    void hostile_group_name_in_tool_tip()
    {
        panel_fixture f;
        const QString name = testsupport::nested_tables(QStringLiteral("Склад"));
        f.panel.setGroups(named(0, 0, QString(), {named(4, 0, name)}), 3);
        f.box("group")->setCurrentIndex(1);
        QVERIFY(f.box("group")->currentText().endsWith(QStringLiteral("Склад")));
        f.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
        const QString shown = testsupport::rest_mouse(f.box("group"), QPoint(5, 5));
        QVERIFY(!shown.isEmpty());
        QVERIFY(testsupport::read_as(shown).contains(QStringLiteral("<table><tr><td>Склад")));
        QCOMPARE(testsupport::rich_outside_texts(QStringLiteral("<table>"), {&f.panel}), QStringList());
    }

    void grid_choice_sets_page_size()
    {
        panel_fixture f;
        f.panel.setCameraCount(13);
        QSignalSpy grid(&f.panel, &VScreensPanel::grid_changed);
        f.box("grid")->setCurrentText(QStringLiteral("3×2"));
        QCOMPARE(grid.size(), 1);
        QCOMPARE(grid.at(0).at(0).value<size_t>(), size_t(3));
        QCOMPARE(grid.at(0).at(1).value<size_t>(), size_t(2));
        QCOMPARE(f.pages()->page_count(), size_t(3));
        f.panel.setGrid(7, 1);
        QCOMPARE(f.box("grid")->currentText(), QStringLiteral("3×2"));
        QCOMPARE(grid.size(), 1);
    }

    void switching_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QList<uint>>("pages");
        QTest::newRow("three pages") << 3 << QList<uint>{1, 2, 0, 1};
        QTest::newRow("one page") << 1 << QList<uint>{0, 0, 0};
    }

    void switching()
    {
        QFETCH(int, cameras);
        QFETCH(QList<uint>, pages);
        panel_fixture f;
        f.panel.setCameraCount(cameras);
        QSignalSpy changed(&f.panel, &VScreensPanel::page_changed);
        f.switching()->click();
        QVERIFY(f.panel.isAutoswitchActive());
        QCOMPARE(f.timer()->interval(), 20);
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= pages.size(), testsupport::event_deadline_ms);
        f.switching()->click();
        QList<uint> seen;
        for (int i = 0; i < pages.size(); ++i)
            seen << changed.at(i).at(0).toUInt();
        QCOMPARE(seen, pages);
    }

    void interval_changes()
    {
        panel_fixture f;
        f.panel.setCameraCount(2);
        f.box("interval")->setCurrentText(QStringLiteral("30"));
        QVERIFY(!f.timer()->isActive());
        f.panel.setAutoswitch(true);
        QCOMPARE(f.timer()->interval(), 30);
        f.box("interval")->setCurrentText(QStringLiteral("60"));
        QVERIFY(f.timer()->isActive());
        QCOMPARE(f.timer()->interval(), 60);
    }

    void stopping_flashes_once()
    {
        panel_fixture f;
        f.panel.setCameraCount(2);
        f.panel.setAutoswitch(false);
        f.clock.advance(VFlashingToolButton::flash_ms);
        QVERIFY(!f.switching()->property("warning").toBool());
        QCOMPARE(f.clock.pending(), 0);

        f.panel.setAutoswitch(true);
        QVERIFY(f.switching()->isChecked());
        f.panel.setAutoswitch(false);
        QVERIFY(!f.switching()->isChecked());
        QVERIFY(!f.panel.isAutoswitchActive());
        f.clock.advance(VFlashingToolButton::flash_ms);
        QVERIFY(f.switching()->property("warning").toBool());
        f.clock.advance(VFlashingToolButton::flash_ms);
        QVERIFY(!f.switching()->property("warning").toBool());
        QCOMPARE(f.clock.pending(), 0);
    }

    void no_cameras()
    {
        panel_fixture f;
        f.panel.setCameraCount(4);
        QVERIFY(f.switching()->isEnabled());
        f.panel.setCameraCount(0);
        QVERIFY(!f.switching()->isEnabled());
        QVERIFY(f.pages()->findChild<QPushButton*>(QStringLiteral("left_btn"))->isHidden());
        QVERIFY(f.pages()->findChild<QPushButton*>(QStringLiteral("right_btn"))->isHidden());
        f.panel.setAutoswitchEnabled(true);
        QVERIFY(!f.switching()->isEnabled());
    }

    void fullscreen_button()
    {
        panel_fixture f;
        QSignalSpy fullscreen(&f.panel, &VTopFloatingPanel::fullscreen);
        auto* button = f.panel.findChild<QToolButton*>(QStringLiteral("fullscreen_btn"));
        f.panel.setFullscreenChecked(true);
        QVERIFY(button->isChecked());
        QVERIFY(fullscreen.isEmpty());
        button->click();
        QCOMPARE(fullscreen.size(), 1);
        QCOMPARE(fullscreen.at(0).at(0).toBool(), false);
    }

    // A docked panel hidden by the program stops switching; a floating one sliding
    // out of sight does not.
    void hiding()
    {
        panel_fixture f;
        f.panel.setCameraCount(2);
        f.panel.show();
        f.panel.setAutoswitch(true);
        f.panel.setFloating(true);
        f.panel.hide();
        QVERIFY(f.panel.isAutoswitchActive());
        f.panel.show();
        f.panel.setFloating(false);
        f.panel.hide();
        QVERIFY(!f.panel.isAutoswitchActive());
        QVERIFY(!f.switching()->isChecked());
    }
};

VELUNAR_TEST(screens_panel_test)
#include "test_screens_panel.moc"
