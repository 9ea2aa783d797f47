#include "archive/VPlayerTimeline.h"
#include "grid/PtzButton.h"
#include "grid/VPTZPanel.h"
#include "grid/VPlayerButtons.h"
#include "grid/VZoomPanel.h"
#include "grid/ZoomButton.h"
#include "support/test_support.h"
#include "widgets/VElidedButton.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtTest/QtTest>

using btn_type = VPlayerButtons::btn_type;
Q_DECLARE_METATYPE(VPlayerButtons::btn_type)

namespace {

// Every signal of the bar, in the order they came, with the state where one is carried.
QStringList* record_signals(VPlayerButtons& bar)
{
    auto* log = new QStringList;
    QObject::connect(&bar, &QObject::destroyed, [log] { delete log; });
    const auto add = [&bar, log](void (VPlayerButtons::*signal)(), const char* name) {
        QObject::connect(&bar, signal, [log, name] { log->append(QLatin1String(name)); });
    };
    add(&VPlayerButtons::interacted, "interacted");
    add(&VPlayerButtons::menu_triggered, "menu_triggered");
    add(&VPlayerButtons::analytics, "analytics");
    add(&VPlayerButtons::bookmark, "bookmark");
    add(&VPlayerButtons::calendar, "calendar");
    add(&VPlayerButtons::devices, "devices");
    add(&VPlayerButtons::download, "download");
    add(&VPlayerButtons::events, "events");
    add(&VPlayerButtons::fullscreen, "fullscreen");
    add(&VPlayerButtons::ptz, "ptz");
    add(&VPlayerButtons::quality, "quality");
    add(&VPlayerButtons::ratio, "ratio");
    add(&VPlayerButtons::rotate, "rotate");
    add(&VPlayerButtons::snapshot, "snapshot");
    add(&VPlayerButtons::volume, "volume");
    add(&VPlayerButtons::zoom, "zoom");
    add(&VPlayerButtons::close_request, "close_request");
    add(&VPlayerButtons::set_message, "set_message");
    add(&VPlayerButtons::rename, "rename");
    QObject::connect(&bar, QOverload<bool>::of(&VPlayerButtons::timeline),
                     [log](bool state) { log->append(QStringLiteral("timeline(%1)").arg(state)); });
    QObject::connect(&bar, &VPlayerButtons::mic,
                     [log](bool state) { log->append(QStringLiteral("mic(%1)").arg(state)); });
    QObject::connect(&bar, &VPlayerButtons::submenu_clicked,
                     [log](uint data) { log->append(QStringLiteral("submenu_clicked(%1)").arg(data)); });
    return log;
}

// Object names of the bar's widgets that are hidden (explicitly or by their row).
QStringList hidden_buttons(VPlayerButtons& bar)
{
    QStringList hidden;
    for (int i = 1; i <= VPlayerButtons::button_count; ++i) {
        QPushButton* button = bar.button(static_cast<btn_type>(i));
        if (!button->isVisibleTo(&bar))
            hidden.append(button->objectName());
    }
    hidden.sort();
    return hidden;
}

QStringList visible_widgets(VPlayerButtons& bar)
{
    QStringList shown;
    for (int i = 1; i <= VPlayerButtons::button_count; ++i) {
        QPushButton* button = bar.button(static_cast<btn_type>(i));
        if (button->isVisibleTo(&bar))
            shown.append(button->objectName());
    }
    if (bar.actions_button()->isVisibleTo(&bar))
        shown.append(bar.actions_button()->objectName());
    shown.sort();
    return shown;
}

// Playback controls of a fixed preferred size.
class sized_widget : public QWidget
{
public:
    explicit sized_widget(QSize hint)
        : hint(hint)
    {
    }
    QSize sizeHint() const override { return hint; }

private:
    QSize hint;
};

} // namespace

class player_buttons_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // The form's widgets: names, texts, numbering, and what a click emits.
    void widgets_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QStringList>("emitted");
        const auto bar = [](const char* name, const char* tooltip, int type, int tag, bool checkable,
                            QStringList emitted, const char* accessible = nullptr) {
            QTest::newRow(name) << "bar" << name << QString::fromUtf8(tooltip)
                                << QString::fromUtf8(accessible ? accessible : tooltip) << type << tag << checkable
                                << (QStringList{"interacted"} + emitted);
        };
        bar("timeline_btn", "Просмотр архива", 16, 15, true, {"timeline(1)"});
        bar("bookmark_btn", "Поставить закладку", 2, 18, false, {"bookmark"});
        bar("download_btn", "Скачать архив", 6, 14, false, {"download"});
        bar("devices_btn", "Отправить команду", 5, 3, false, {"devices"});
        bar("mic_btn", "Передать звук на камеру", 10, 13, true, {"mic(1)"});
        bar("snapshot_btn", "Сделать снимок", 15, 7, false, {"snapshot"});
        bar("rotate_btn", "Повернуть изображение", 14, 12, false, {"rotate"});
        bar("ratio_btn", "Сохранять пропорции изображения", 13, 11, true, {"ratio"});
        bar("fullscreen_btn", "На весь экран", 8, 4, false, {"fullscreen"});
        bar("ptz_btn", "Управление камерой", 11, 6, true, {"ptz"}, "");
        bar("message_btn", "Текст бегущей строки", 9, 5, false, {"set_message"});
        bar("analytics_btn", "Видеоаналитика", 1, 1, true, {"analytics"});
        bar("volume_btn", "Звук", 17, 8, true, {"volume"});
        bar("calendar_btn", "Переход к дате", 3, 16, false, {"calendar"});
        bar("events_btn", "Журнал событий", 7, 17, false, {"events"});
        bar("zoom_btn", "Цифровое увеличение", 18, 9, true, {"zoom"}, "");
        bar("quality_btn", "Выбор потока", 12, 10, false, {"quality"});
        bar("close_btn", "Закрыть", 4, 2, false, {"close_request"});
        bar("actions_btn", "", -1, -1, false, {"menu_triggered"}, "Действия");
        bar("displayed_name", "", -1, -1, false, {"rename"}, "");
        const auto pad = [](const char* owner, const char* name, const char* tooltip, const char* accessible) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(owner, name)))
                << owner << name << QString::fromUtf8(tooltip) << QString::fromUtf8(accessible) << -1 << -1 << false
                << QStringList();
        };
        pad("ptz", "up_btn", "Вверх", "");
        pad("ptz", "left_btn", "Влево", "");
        pad("ptz", "down_btn", "Вниз", "");
        pad("ptz", "right_btn", "Вправо", "");
        pad("ptz", "play_btn", "", "Запустить обход");
        pad("ptz", "restart_btn", "", "Перезапустить обход");
        pad("ptz", "pause_btn", "", "Пауза обхода");
        pad("ptz", "zoom_out_btn", "Отдалить", "");
        pad("ptz", "zoom_in_btn", "Приблизить", "");
        pad("ptz", "close_btn", "Закрыть", "Закрыть");
        pad("zoom", "zoom_in_btn", "Приблизить", "Приблизить");
        pad("zoom", "zoom_out_btn", "Отдалить", "Отдалить");
        pad("zoom", "close_btn", "", "Закрыть панель увеличения");
    }

    void widgets()
    {
        QFETCH(QString, owner);
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        QFETCH(QString, accessible);
        QFETCH(int, type);
        QFETCH(int, tag);
        QFETCH(bool, checkable);
        QFETCH(QStringList, emitted);
        VPlayerButtons bar;
        QWidget* owner_widget = &bar;
        if (owner == QLatin1String("ptz"))
            owner_widget = bar.ptz_button()->ensure_panel();
        else if (owner == QLatin1String("zoom"))
            owner_widget = static_cast<QWidget*>(bar.zoom_button()->ensure_panel());
        QAbstractButton* widget = nullptr;
        if (owner != QLatin1String("bar"))
            widget = owner_widget->findChild<QAbstractButton*>(name);
        else if (type > 0)
            widget = bar.button(static_cast<btn_type>(type));
        else if (name == QLatin1String("actions_btn"))
            widget = bar.actions_button();
        else
            widget = bar.name_button();
        QVERIFY(widget);
        QCOMPARE(widget->objectName(), name);
        QCOMPARE(widget->toolTip(), tooltip);
        QCOMPARE(widget->accessibleName(), accessible);
        if (owner != QLatin1String("bar")) {
            const int side = owner == QLatin1String("ptz") ? VPTZPanel::button_side : VZoomPanel::button_side;
            QCOMPARE(widget->minimumSize(), QSize(side, side));
            QCOMPARE(widget->maximumSize(), QSize(side, side));
            QVERIFY(!widget->icon().isNull());
            return;
        }
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
        QCOMPARE(widget->isCheckable(), checkable);
        if (type > 0) {
            QCOMPARE(widget->property("tag").toUInt(), uint(tag));
            QCOMPARE(widget->minimumSize(), QSize(32, 32));
            QCOMPARE(widget->maximumSize(), QSize(32, 32));
        } else {
            QVERIFY(!widget->property("tag").isValid());
        }
        QStringList* log = record_signals(bar);
        widget->click();
        QCOMPARE(*log, emitted);
        bar.overflow_menu()->hide();
    }

    // The PTZ and zoom pads are built when first shown, not with every bar.
    void pads_are_built_when_first_shown()
    {
        VPlayerButtons bar;
        QVERIFY(!bar.ptz_button()->panel());
        QVERIFY(!bar.zoom_button()->panel());
        QVERIFY(!bar.findChild<VPTZPanel*>());
        QVERIFY(!bar.findChild<VZoomPanel*>());
        bar.resize(736, 38);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.button(btn_type::zoom)->click();
        QVERIFY(bar.zoom_button()->panel());
        QVERIFY(bar.zoom_button()->panel()->isVisibleTo(&bar));
        QVERIFY(!bar.ptz_button()->panel());
        bar.button(btn_type::zoom)->click();
        QVERIFY(!bar.zoom_button()->panel()->isVisibleTo(&bar));
        QVERIFY(bar.findChild<QWidget*>(QStringLiteral("buttons"))->isVisible());
    }

    // The icons are tinted once per process, white with a grey disabled look.
    void icons_are_made_once()
    {
        VPlayerButtons first;
        VPlayerButtons second;
        QCOMPARE(VPlayerButtons::icons().size(), 19);
        for (int i = 1; i <= VPlayerButtons::button_count; ++i)
            QCOMPARE(second.button(static_cast<btn_type>(i))->icon().cacheKey(),
                     first.button(static_cast<btn_type>(i))->icon().cacheKey());
        QCOMPARE(second.actions_button()->icon().cacheKey(), VPlayerButtons::icons().first().cacheKey());
        const auto opaque_colour = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        return QColor(image.pixel(x, y)).name();
            return QString();
        };
        const QIcon icon = first.button(btn_type::close)->icon();
        QCOMPARE(opaque_colour(icon.pixmap(24, 24, QIcon::Normal).toImage()), QStringLiteral("#ffffff"));
        QCOMPARE(opaque_colour(icon.pixmap(24, 24, QIcon::Disabled).toImage()), QStringLiteral("#a5a5a6"));
    }

    // The fit by the free space beside the row, all buttons available unless listed.
    void fit_data()
    {
        QTest::addColumn<QList<int>>("unavailable");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<bool>("actions");
        QTest::newRow("30 folds two") << QList<int>{} << QList<int>{30} << QStringList{"close_btn", "quality_btn"}
                                      << true;
        QTest::newRow("30 again folds one more")
            << QList<int>{} << QList<int>{30, 30} << QStringList{"close_btn", "quality_btn", "zoom_btn"} << true;
        QTest::newRow("an unavailable button moves uncounted")
            << QList<int>{4} << QList<int>{30} << QStringList{"close_btn", "quality_btn", "zoom_btn"} << true;
        QTest::newRow("120 with two folded restores both")
            << QList<int>{} << QList<int>{30, 120} << QStringList{} << false;
        QTest::newRow("120 with three folded restores the leftmost")
            << QList<int>{} << QList<int>{30, 30, 120} << QStringList{"close_btn", "quality_btn"} << true;
        QTest::newRow("75 changes nothing") << QList<int>{} << QList<int>{75} << QStringList{} << false;
        QTest::newRow("75 keeps what is folded")
            << QList<int>{} << QList<int>{30, 75} << QStringList{"close_btn", "quality_btn"} << true;
        QTest::newRow("120 with nothing folded") << QList<int>{} << QList<int>{120} << QStringList{} << false;
        QTest::newRow("folded unavailable button stays hidden")
            << QList<int>{4} << QList<int>{30, 120, 120} << QStringList{"close_btn"} << false;
    }

    void fit()
    {
        QFETCH(QList<int>, unavailable);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, hidden);
        QFETCH(bool, actions);
        VPlayerButtons bar;
        int width = 75;
        bar.set_free_space_source([&width] { return width; });
        for (int type : unavailable)
            bar.set_button_available(static_cast<btn_type>(type), false);
        QCOMPARE(hidden_buttons(bar).size(), unavailable.size());
        for (int w : widths) {
            width = w;
            bar.fit_buttons();
        }
        QCOMPARE(hidden_buttons(bar), hidden);
        QCOMPARE(bar.actions_button()->isVisibleTo(&bar), actions);
    }

    // Without the seam the fit reads the spacer as laid out: a narrow shown bar
    // folds its rightmost buttons, a wide one brings them back.
    void the_laid_out_spacer_drives_the_fit()
    {
        VPlayerButtons bar;
        bar.set_name(QStringLiteral("Вход"));
        bar.resize(500, 38);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_VERIFY_WITH_TIMEOUT(!bar.button(btn_type::close)->isVisibleTo(&bar), testsupport::event_deadline_ms);
        QVERIFY(!bar.button(btn_type::quality)->isVisibleTo(&bar));
        QVERIFY(bar.actions_button()->isVisibleTo(&bar));
        QVERIFY(bar.free_space() < VPlayerButtons::collapse_below_px);
        while (bar.actions_button()->isVisibleTo(&bar) && bar.width() < 4000) {
            bar.resize(bar.width() + 500, 38);
            QTRY_VERIFY_WITH_TIMEOUT(bar.free_space() > VPlayerButtons::expand_above_px,
                                     testsupport::event_deadline_ms);
        }
        QVERIFY(bar.button(btn_type::close)->isVisibleTo(&bar));
        QVERIFY(!bar.actions_button()->isVisibleTo(&bar));
    }

    // In the timeline layout the row keeps as many of the buttons as fit beside the
    // centred controls, at least two where they fit beside them at all; on a bar too
    // narrow for that the controls are asked to be compact, step left of the centre
    // and the row keeps what fits beside them, never reaching under them.
    void centred_fit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("compact_asked");
        QTest::addColumn<bool>("name_shown");
        QTest::newRow("600") << 600 << 4 << (600 - 184) / 2 << false << true;
        // 8 + 184 + 4 + 32 + 4 + 32 + 8: one button and the actions button; no
        // readable room for the name left of the controls.
        QTest::newRow("300") << 300 << 1 << 300 - 8 - 68 - 4 - 184 << true << false;
        QTest::newRow("900") << 900 << 4 << (900 - 184) / 2 << false << true;
    }

    void centred_fit()
    {
        QFETCH(int, width);
        QFETCH(int, shown);
        QFETCH(int, x);
        QFETCH(bool, compact_asked);
        QFETCH(bool, name_shown);
        VPlayerButtons bar;
        bar.set_name(QStringLiteral("Камера у главного входа"));
        bar.set_free_space_source([] { return 75; });
        for (int i = 8; i <= VPlayerButtons::button_count; ++i)
            bar.set_button_available(static_cast<btn_type>(i), false);
        bool compact = false;
        bar.set_playback_controls(new sized_widget(QSize(184, 32)), [&compact](bool on) { compact = on; });
        bar.resize(width, 80);
        bar.set_mode(1);
        bar.fit_buttons();
        QCOMPARE(visible_widgets(bar).size() - (bar.actions_button()->isVisibleTo(&bar) ? 1 : 0), shown);
        QVERIFY(bar.actions_button()->isVisibleTo(&bar));
        QVERIFY(bar.playback_controls()->isVisibleTo(&bar));
        QVERIFY(bar.timeline()->isVisibleTo(&bar));
        QCOMPARE(bar.playback_controls()->geometry().x(), x);
        QCOMPARE(bar.playback_controls()->size(), QSize(184, 32));
        QCOMPARE(compact, compact_asked);
        // The row: the shown buttons and the actions button, 4 px apart, 8 px from
        // the bar's right edge.
        const int row_left = width - 8 - (shown * (VPlayerButtons::button_side + 4) + VPlayerButtons::button_side);
        QVERIFY2(bar.playback_controls()->geometry().right() < row_left,
                 qPrintable(QStringLiteral("controls end at %1, row begins at %2")
                                .arg(bar.playback_controls()->geometry().right())
                                .arg(row_left)));
        // The name: hidden, or at least its least readable width and clear of the controls.
        auto* name = bar.findChild<VElidedButton*>(QStringLiteral("displayed_name"));
        QVERIFY(name);
        bar.layout()->activate();
        QCOMPARE(name->isVisibleTo(&bar), name_shown);
        if (name_shown) {
            const QRect at(name->mapTo(&bar, QPoint(0, 0)), name->size());
            QVERIFY2(name->width() >= name->least_width() && at.right() < bar.playback_controls()->geometry().left(),
                     qPrintable(QStringLiteral("name %1 wide from %2 to %3 (least %4), controls from %5")
                                    .arg(name->width())
                                    .arg(at.left())
                                    .arg(at.right())
                                    .arg(name->least_width())
                                    .arg(bar.playback_controls()->geometry().left())));
        }
        bar.set_playback_compact(true);
        QVERIFY(compact);

        bar.set_mode(0);
        QVERIFY(name->isVisibleTo(&bar));
        QVERIFY(!bar.playback_controls()->isVisibleTo(&bar));
        QVERIFY(!bar.timeline()->isVisibleTo(&bar));
    }

    // The overflow menu lists the folded available buttons left to right; a submenu
    // type gets the filler's entries, numbered from 1000.
    void overflow_menu()
    {
        VPlayerButtons bar;
        int width = 30;
        bar.set_free_space_source([&width] { return width; });
        bar.fit_buttons();
        bar.fit_buttons();
        width = 75;
        bar.set_button_enabled(btn_type::close, false, QStringLiteral("Нельзя"));
        QList<btn_type> filled;
        bar.set_submenus({btn_type::quality}, [&filled](btn_type type, QMenu* submenu) {
            filled.append(type);
            submenu->addAction(QStringLiteral("Основной"))->setData(1);
            submenu->addAction(QStringLiteral("Дополнительный"))->setData(2);
        });
        QStringList* log = record_signals(bar);
        bar.actions_button()->click();
        QCOMPARE(*log, (QStringList{"interacted", "menu_triggered"}));
        QMenu* menu = bar.overflow_menu();
        const QList<QAction*> entries = menu->actions();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Цифровое увеличение"));
        QCOMPARE(entries.at(0)->data().toUInt(), 9u);
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Выбор потока"));
        QVERIFY(entries.at(1)->menu());
        QCOMPARE(entries.at(2)->text(), QStringLiteral("Нельзя"));
        QCOMPARE(entries.at(2)->data().toUInt(), 2u);
        QVERIFY(!entries.at(2)->isEnabled());
        QCOMPARE(filled, QList<btn_type>{btn_type::quality});
        const QList<QAction*> streams = entries.at(1)->menu()->actions();
        QCOMPARE(streams.size(), 2);
        QCOMPARE(streams.at(0)->data().toUInt(), 1001u);
        QCOMPARE(streams.at(1)->data().toUInt(), 1002u);

        log->clear();
        streams.at(1)->trigger();
        QCOMPARE(*log, QStringList{"submenu_clicked(2)"});

        // The menu rebuilds on every click, so that a second click lists the same.
        bar.actions_button()->click();
        QCOMPARE(menu->actions().size(), 3);
        menu->hide();

        // Choosing entries by their data.
        const auto choose = [menu](uint data) {
            QAction* action = menu->addAction(QStringLiteral("entry"));
            action->setData(data);
            action->trigger();
        };
        log->clear();
        choose(17);
        QCOMPARE(*log, (QStringList{"interacted", "events"}));
        log->clear();
        choose(6);
        QCOMPARE(*log, (QStringList{"interacted", "ptz"}));
        QVERIFY(bar.ptz_button()->isChecked());
        QVERIFY(bar.ptz_button()->panel()->isVisibleTo(&bar));
        log->clear();
        choose(15);
        QCOMPARE(*log, (QStringList{"interacted", "timeline(1)"}));
        log->clear();
        choose(2);
        QCOMPARE(*log, (QStringList{"interacted", "close_request"}));
        log->clear();
        choose(0);
        choose(19);
        choose(999);
        QCOMPARE(*log, QStringList());
    }

    // A context for the alarm monitor where only the close button stays; contexts
    // keep their own availability.
    void contexts()
    {
        VPlayerButtons bar;
        bar.set_free_space_source([] { return 75; });
        const QStringList all = visible_widgets(bar);
        QCOMPARE(all.size(), 18);
        QVERIFY(!bar.has_context(QStringLiteral("am_non_focus")));
        bar.add_context(QStringLiteral("am_non_focus"));
        QVERIFY(bar.has_context(QStringLiteral("am_non_focus")));
        QCOMPARE(bar.current_context(), QStringLiteral("am_non_focus"));
        QCOMPARE(visible_widgets(bar), all);
        bar.switch_context(QStringLiteral("default"));

        // Changes in another context show only once it is current.
        bar.set_button_available(btn_type::all, false, QStringLiteral("am_non_focus"));
        bar.set_button_available(btn_type::close, true, QStringLiteral("am_non_focus"));
        QCOMPARE(visible_widgets(bar), all);
        bar.switch_context(QStringLiteral("am_non_focus"));
        QCOMPARE(visible_widgets(bar), QStringList{"close_btn"});
        QVERIFY(bar.is_available(btn_type::close));
        QVERIFY(!bar.is_available(btn_type::ptz));
        QVERIFY(bar.is_available(btn_type::ptz, QStringLiteral("default")));
        bar.switch_context(QStringLiteral("default"));
        QCOMPARE(visible_widgets(bar), all);

        // An unknown context changes nothing.
        bar.switch_context(QStringLiteral("missing"));
        bar.set_button_available(btn_type::close, false, QStringLiteral("missing"));
        QCOMPARE(bar.current_context(), QStringLiteral("default"));
        QCOMPARE(visible_widgets(bar), all);
        bar.set_button_available(static_cast<btn_type>(19), false);
        QCOMPARE(visible_widgets(bar), all);
    }

    // A disabled button reads its reason; enabled again, the form's tooltip.
    void enabling_sets_the_tooltip()
    {
        VPlayerButtons bar;
        QPushButton* ptz = bar.button(btn_type::ptz);
        bar.set_button_enabled(btn_type::ptz, false, QStringLiteral("Не доступно в архиве"));
        QVERIFY(!ptz->isEnabled());
        QCOMPARE(ptz->toolTip(), QStringLiteral("Не доступно в архиве"));
        // An unchanged state keeps the tooltip.
        bar.set_button_enabled(btn_type::ptz, false, QStringLiteral("Недоступно. Разверните вид для управления камерой"));
        QCOMPARE(ptz->toolTip(), QStringLiteral("Не доступно в архиве"));
        bar.set_button_enabled(btn_type::ptz, true, QString());
        QVERIFY(ptz->isEnabled());
        QCOMPARE(ptz->toolTip(), QStringLiteral("Управление камерой"));
        bar.set_button_enabled(btn_type::all, false, QStringLiteral("x"));
        QVERIFY(bar.actions_button()->isEnabled());

        bar.set_checked(btn_type::mic, true);
        QVERIFY(bar.is_checked(btn_type::mic));
        QVERIFY(!bar.is_checked(btn_type::all));
    }

    // An open PTZ or zoom panel takes the place of the row until it is closed.
    void a_panel_replaces_the_row_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("ptz") << int(btn_type::ptz);
        QTest::newRow("zoom") << int(btn_type::zoom);
    }

    void a_panel_replaces_the_row()
    {
        QFETCH(int, type);
        VPlayerButtons bar;
        bar.set_free_space_source([] { return 75; });
        bar.resize(736, 38);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QPushButton* button = bar.button(static_cast<btn_type>(type));
        QWidget* panel = type == int(btn_type::ptz) ? static_cast<QWidget*>(bar.ptz_button()->ensure_panel())
                                                    : static_cast<QWidget*>(bar.zoom_button()->ensure_panel());
        QWidget* row = bar.findChild<QWidget*>(QStringLiteral("buttons"));
        auto* switching = bar.findChild<QHBoxLayout*>(QStringLiteral("switching_layout"));
        QVERIFY(row->isVisible());
        QVERIFY(!panel->isVisible());

        QStringList* log = record_signals(bar);
        button->click();
        QCOMPARE(log->size(), 2);
        QCOMPARE(log->first(), QStringLiteral("interacted"));
        QVERIFY(!row->isVisible());
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->parentWidget(), &bar);
        QVERIFY(switching->indexOf(panel) >= 0);

        panel->findChild<QPushButton*>(QStringLiteral("close_btn"))->click();
        QVERIFY(!button->isChecked());
        QVERIFY(row->isVisible());
        QVERIFY(!panel->isVisible());
        QCOMPARE(switching->indexOf(panel), -1);

        // The button itself closes it too.
        button->click();
        QVERIFY(panel->isVisible());
        button->click();
        QVERIFY(row->isVisible());
        QVERIFY(!panel->isVisible());
    }

    void the_name_and_positions()
    {
        QWidget cell;
        VPlayerButtons bar(&cell);
        bar.move(10, 200);
        bar.set_name(QStringLiteral("Вход"));
        QCOMPARE(bar.name_button()->text(), QStringLiteral("Вход"));
        QCOMPARE(bar.name_button()->toolTip(), QStringLiteral("Вход"));
        QPushButton* close = bar.button(btn_type::close);
        QCOMPARE(bar.button_position(btn_type::close),
                 bar.findChild<QWidget*>(QStringLiteral("buttons"))->mapTo(&cell, close->pos()));
    }
};

VELUNAR_TEST(player_buttons_test)
#include "test_player_buttons.moc"
