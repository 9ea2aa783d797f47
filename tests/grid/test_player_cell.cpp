#include "api/client.h"
#include "core/utils/manual_clock.h"
#include "archive/VPlayerTimeline.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/PtzButton.h"
#include "grid/VEventInfoOverlay.h"
#include "db/talk_client.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VOverlayWidget.h"
#include "grid/VPlayerButtons.h"
#include "grid/VVideoRenderer.h"
#include "grid/ZoomButton.h"
#include "player/player_thread.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "widgets/VElidedButton.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtGui/QWheelEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// A player thread that reads nothing, of a 1920x1080 camera.
class fake_thread : public PlayerThread
{
public:
    explicit fake_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
        sourceSize = QSize(1920, 1080);
    }

protected:
    void run() override {}
};

std::shared_ptr<VGridPlayer::player_data_struct> camera_data(uint id, bool ptz = false, bool live = true)
{
    auto data = std::make_shared<VGridPlayer::player_data_struct>();
    data->camera = common::camera::ident(QString(), id);
    data->name = QStringLiteral("Вход");
    data->ptz = ptz;
    data->live = live;
    if (!live)
        data->start_time = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    return data;
}

// A shown cell on a manual clock whose threads are fakes.
struct cell_fixture {
    utils::manual_clock clock;
    QWidget* parent = nullptr;
    VGridPlayer* cell;
    QPointer<PlayerThread> last_thread;

    explicit cell_fixture(QSize size = QSize(640, 360), QWidget* parent_ = nullptr)
        : parent(parent_)
        , cell(new VGridPlayer(parent_, &clock))
    {
        cell->set_random_seconds([] { return 0; });
        cell->set_thread_factory([this](const VGridPlayer::player_data_struct& data, QLabel*) {
            auto* thread = new fake_thread(data.camera);
            last_thread = thread;
            return thread;
        });
        cell->resize(size);
        if (parent)
            parent->resize(size);
        (parent ? parent : static_cast<QWidget*>(cell))->show();
    }
    ~cell_fixture()
    {
        if (!parent)
            delete cell;
    }
    bool open(uint id, bool ptz = false, bool live = true)
    {
        return cell->open(storage::entry_key(QString(), storage::camera, id), camera_data(id, ptz, live));
    }
    VPlayerButtons* bar() const { return cell->buttons(); }
    QPushButton* button(VPlayerButtons::btn_type type) const { return bar()->button(type); }
};

QImage overlay_picture(VGridPlayer* cell)
{
    return cell->overlay()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The four 2 px bands in the colour, and nothing of it inside them.
bool has_border(const QImage& image, const QColor& colour)
{
    const int w = image.width();
    const int h = image.height();
    const QList<QPoint> on{{0, h / 2}, {1, h / 2}, {w - 1, h / 2}, {w - 2, h / 2},
                           {w / 2, 0}, {w / 2, 1}, {w / 2, h - 1}, {w / 2, h - 2}};
    for (const QPoint& p : on)
        if (image.pixelColor(p).rgb() != colour.rgb() || image.pixelColor(p).alpha() != 255)
            return false;
    for (const QPoint& p : {QPoint(2, h / 2), QPoint(w - 3, h / 2), QPoint(w / 2, 2), QPoint(w / 2, h - 3)})
        if (image.pixelColor(p).rgb() == colour.rgb() && image.pixelColor(p).alpha() == 255)
            return false;
    return true;
}

bool near(int a, int b)
{
    return qAbs(a - b) <= 2;
}

class parent_widget : public QWidget
{
public:
    QList<Qt::MouseButton> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->button()); }
};

void send_mouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void send_wheel(QWidget* widget, int angle)
{
    const QPoint pos(10, 10);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The camera cell's form, states and pointer handling without a server.
class player_cell_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void the_form_has_its_named_parts()
    {
        cell_fixture f;
        QCOMPARE(f.cell->objectName(), QStringLiteral("VGridPlayer"));
        QVERIFY(f.cell->findChild<QLabel*>(QStringLiteral("debug_info")));
        QVERIFY(!f.cell->findChild<QLabel*>(QStringLiteral("debug_info"))->isVisibleTo(f.cell));
        QVERIFY(f.cell->findChild<QLabel*>(QStringLiteral("no_signal")));
        QCOMPARE(f.cell->findChild<VPlayerButtons*>(QStringLiteral("bottom_panel")), f.bar());
        QCOMPARE(f.cell->findChild<VVideoRenderer*>(QStringLiteral("video-label")), f.cell->renderer());
        QCOMPARE(f.cell->minimumSize(), QSize(160, 90));
        QCOMPARE(f.cell->sizeHint(), QSize(320, 240));
        QCOMPARE(f.cell->renderer()->geometry(), f.cell->rect());
        QCOMPARE(f.cell->overlay()->geometry(), f.cell->rect());
        QVERIFY(f.cell->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The placeholders: the camera icon in dark grey, a quick player's located camera in light grey.
        VGridQuickPlayer quick;
        QVERIFY(!VVideoRenderer::icon_cache().value(QStringLiteral(":svg/sidenav/cameras.svg#333537")).isNull());
        QVERIFY(!VVideoRenderer::icon_cache().value(QStringLiteral(":svg/sidenav/camera_geo.svg#a5a5a6")).isNull());
        QCOMPARE(f.cell->renderer()->pixmap(Qt::ReturnByValue).cacheKey(),
                 VVideoRenderer::icon_cache().value(QStringLiteral(":svg/sidenav/cameras.svg#333537")).cacheKey());
        QCOMPARE(quick.renderer()->pixmap(Qt::ReturnByValue).cacheKey(),
                 VVideoRenderer::icon_cache().value(QStringLiteral(":svg/sidenav/camera_geo.svg#a5a5a6")).cacheKey());
        // Styled as "Видеоплеер" by the global sheet and its own.
        QVERIFY(f.cell->styleSheet().contains(QStringLiteral("VGridPlayer.css")));
        QVERIFY(f.cell->styleSheet().contains(QStringLiteral("#bottom_panel")));
        f.cell->showDebugMessage(QStringLiteral("fps 25"));
        QCOMPARE(f.cell->findChild<QLabel*>(QStringLiteral("debug_info"))->text(), QStringLiteral("fps 25"));
    }

    // The output size the thread is told: the renderer's less 2 px each way.
    void the_thread_makes_pictures_two_pixels_smaller()
    {
        cell_fixture f(QSize(400, 300));
        QSignalSpy sizes(f.cell, qOverload<int, int, bool, common::camera::angle>(&VGridPlayer::resize));
        QVERIFY(f.open(2));
        QVERIFY(!sizes.isEmpty());
        QCOMPARE(sizes.last().at(0).toInt(), 398);
        QCOMPARE(sizes.last().at(1).toInt(), 298);
        f.cell->resize(500, 400);
        QCOMPARE(sizes.last().at(0).toInt(), 498);
        QCOMPARE(sizes.last().at(1).toInt(), 398);
        QCOMPARE(f.last_thread->outputSize(), QSize(498, 398));
    }

    void small_cells_disable_ptz_and_timeline_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("archive") << false;
    }

    // Below 500x300 the PTZ and timeline buttons are disabled with their texts; the
    // size gives PTZ back only while live.
    void small_cells_disable_ptz_and_timeline()
    {
        QFETCH(bool, live);
        const QString ptz_tip = VPlayerButtons().button(VPlayerButtons::btn_type::ptz)->toolTip();
        const QString timeline_tip = VPlayerButtons().button(VPlayerButtons::btn_type::timeline)->toolTip();
        cell_fixture f(QSize(800, 600));
        QVERIFY(f.open(2, true, live));
        QPushButton* ptz = f.button(VPlayerButtons::btn_type::ptz);
        QPushButton* timeline = f.button(VPlayerButtons::btn_type::timeline);
        QCOMPARE(ptz->isEnabled(), live);
        f.cell->resize(499, 400);
        QVERIFY(!ptz->isEnabled());
        QCOMPARE(ptz->toolTip(), live ? QStringLiteral("Недоступно. Разверните вид для управления камерой")
                                      : QStringLiteral("Не доступно в архиве"));
        QVERIFY(!timeline->isEnabled());
        QCOMPARE(timeline->toolTip(), QStringLiteral("Недоступно. Разверните вид для просмотра архива"));
        f.cell->resize(500, 300);
        QCOMPARE(ptz->isEnabled(), live);
        QCOMPARE(ptz->toolTip(), live ? ptz_tip : QStringLiteral("Не доступно в архиве"));
        QVERIFY(timeline->isEnabled());
        QCOMPARE(timeline->toolTip(), timeline_tip);
        f.cell->resize(640, 299);
        QVERIFY(!timeline->isEnabled());

        // An open in a small cell keeps the size's rule.
        cell_fixture small(QSize(499, 400));
        QVERIFY(small.open(2, true, live));
        QVERIFY(!small.button(VPlayerButtons::btn_type::ptz)->isEnabled());
        QCOMPARE(small.button(VPlayerButtons::btn_type::ptz)->toolTip(),
                 live ? QStringLiteral("Недоступно. Разверните вид для управления камерой")
                      : QStringLiteral("Не доступно в архиве"));
        QVERIFY(!small.button(VPlayerButtons::btn_type::timeline)->isEnabled());
    }

    // A shrinking cell closes its own timeline (not forced) and unchecks zoom and PTZ.
    void shrinking_closes_the_own_timeline_and_the_pads()
    {
        cell_fixture f(QSize(800, 600));
        QVERIFY(f.open(2, true));
        f.bar()->set_mode(1);
        f.bar()->set_checked(VPlayerButtons::btn_type::timeline, true);
        QVERIFY(f.cell->is_timeline_shown());
        f.button(VPlayerButtons::btn_type::zoom)->click();
        QVERIFY(f.button(VPlayerButtons::btn_type::zoom)->isChecked());
        f.cell->resize(700, 600);
        QVERIFY(!f.button(VPlayerButtons::btn_type::zoom)->isChecked());
        QVERIFY(!f.cell->digital_zoom_mode());
        QVERIFY(f.cell->is_timeline_shown());
        f.cell->resize(499, 600);
        QVERIFY(!f.cell->is_timeline_shown());
        QCOMPARE(f.bar()->mode(), 0);
        QVERIFY(!f.button(VPlayerButtons::btn_type::timeline)->isChecked());
    }

    // The current-cell mark shows the bar's buttons of an unfocused cell (unless
    // "always_show_player_buttons" keeps them) and stops a speaker camera's talk-back.
    void selection_shows_the_buttons_and_stops_talk_back()
    {
        cell_fixture f;
        QVERIFY(f.cell->open(storage::entry_key(QString(), storage::camera, 2), [] {
            auto data = camera_data(2);
            data->speaker = true;
            return data;
        }()));
        QWidget* row = f.button(VPlayerButtons::btn_type::snapshot)->parentWidget();
        QVERIFY(!row->isVisibleTo(f.bar()));
        QPushButton* mic = f.button(VPlayerButtons::btn_type::mic);
        // Talk-back that starts (the program's own client cannot yet).
        struct starting_talk : db::talk::client {
            bool start(const common::camera::ident&) override { return true; }
        } talk;
        db::talk::client::set_instance(&talk);
        const std::unique_ptr<void, void (*)(void*)> restore(&talk, [](void*) { db::talk::client::set_instance(nullptr); });
        mic->click();
        QVERIFY(mic->isChecked());
        f.cell->set_selected(true);
        QVERIFY(row->isVisibleTo(f.bar()));
        QVERIFY(!mic->isChecked());
        f.cell->set_selected(false);
        QVERIFY(!row->isVisibleTo(f.bar()));
        // A focused cell keeps them.
        f.cell->set_focus_state(1);
        QVERIFY(row->isVisibleTo(f.bar()));
        f.cell->set_selected(false);
        QVERIFY(row->isVisibleTo(f.bar()));
    }

    // A quick player in edit mode lets go of its camera.
    void a_quick_player_forgets_its_camera_in_edit_mode()
    {
        utils::manual_clock clock;
        VGridQuickPlayer cell(nullptr, &clock);
        cell.set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
            return new fake_thread(data.camera);
        });
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 2), camera_data(2)));
        QVERIFY(cell.camera().is_valid());
        cell.set_edit_mode(true);
        QVERIFY(!cell.camera().is_valid());
        QCOMPARE(cell.mouse_mode(), VGridPlayer::player_mode::edit);
    }

    void overlay_bands_mark_the_current_cell()
    {
        cell_fixture f(QSize(200, 100));
        QVERIFY(f.open(2));
        QVERIFY(!has_border(overlay_picture(f.cell), QColor(VOverlayWidget::current_colour)));
        f.cell->set_selected(true);
        QVERIFY(f.cell->is_selected());
        QVERIFY(has_border(overlay_picture(f.cell), QColor(QStringLiteral("#0795df"))));
        f.cell->set_selected(false);
        QVERIFY(!has_border(overlay_picture(f.cell), QColor(QStringLiteral("#0795df"))));
    }

    // A data fault with "mark_faulted" draws the fault colour only while not current.
    void a_fault_band_yields_to_the_current_band()
    {
        settings::manager* manager = settings::manager::instance();
        settings::debug_settings debug = manager->debug_settings();
        debug.cameras.mark_faulted = true;
        manager->set_debug_settings(debug);
        cell_fixture f(QSize(200, 100));
        QVERIFY(f.open(2));
        emit f.last_thread->data_fault();
        const QColor fault(QStringLiteral("#df3507"));
        const QColor current(QStringLiteral("#0795df"));
        QVERIFY(has_border(overlay_picture(f.cell), fault));
        f.cell->set_selected(true);
        QVERIFY(has_border(overlay_picture(f.cell), current));
        QVERIFY(!has_border(overlay_picture(f.cell), fault));
        f.cell->set_selected(false);
        QVERIFY(has_border(overlay_picture(f.cell), fault));
        debug.cameras.mark_faulted = false;
        manager->set_debug_settings(debug);
    }

    void merge_marks_fill_the_cell_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("spanned");
        QTest::addColumn<QColor>("fill"); // invalid: nothing
        QTest::newRow("selected") << true << false << QColor(7, 149, 223, 127);
        QTest::newRow("selected spanned") << true << true << QColor(255, 165, 0, 127);
        QTest::newRow("spanned only") << false << true << QColor();
    }

    void merge_marks_fill_the_cell()
    {
        QFETCH(bool, selected);
        QFETCH(bool, spanned);
        QFETCH(QColor, fill);
        cell_fixture f(QSize(200, 100));
        f.cell->set_overlay_marks(selected, spanned);
        QCOMPARE(f.cell->overlay()->merge_selected(), selected);
        QCOMPARE(f.cell->overlay()->spanned(), spanned);
        const QColor centre = overlay_picture(f.cell).pixelColor(100, 50);
        if (!fill.isValid()) {
            QCOMPARE(centre.alpha(), 0);
            return;
        }
        QVERIFY2(near(centre.alpha(), fill.alpha()) && near(centre.red(), fill.red())
                     && near(centre.green(), fill.green()) && near(centre.blue(), fill.blue()),
                 qPrintable(centre.name(QColor::HexArgb)));
        f.cell->set_overlay_marks(false, false);
        QCOMPARE(overlay_picture(f.cell).pixelColor(100, 50).alpha(), 0);
    }

    // Ten plus steps from 1.0 end at 5.0, through the thread or on the paused picture.
    void the_zoom_stays_between_one_and_five_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("playing") << false;
        QTest::newRow("paused") << true;
    }

    void the_zoom_stays_between_one_and_five()
    {
        QFETCH(bool, paused);
        cell_fixture f(QSize(402, 302));
        QVERIFY(f.open(2));
        QPointer<PlayerThread> thread = f.last_thread;
        QCOMPARE(thread->zoom(), 1.0);
        if (paused) {
            QPixmap picture(400, 300);
            picture.fill(Qt::green);
            f.cell->renderer()->setPixmap(picture);
            f.cell->pause();
            QCOMPARE(f.cell->state(), VGridPlayer::play_state::paused);
            QCOMPARE(f.cell->paused_zoom(), 1.0);
        }
        QSignalSpy zoomed(f.bar()->zoom_button(), &ZoomButton::zoomed);
        for (int i = 0; i < 10; ++i)
            f.bar()->zoom_button()->plusButtonClicked();
        QCOMPARE(zoomed.size(), 10);
        const double zoom = paused ? f.cell->paused_zoom() : thread->zoom();
        QCOMPARE(zoom, 5.0);
        if (paused) {
            // The view's centre stayed put: the offset lies inside the zoomed picture.
            const QPoint offset = f.cell->paused_offset();
            QVERIFY(offset.x() > 0 && offset.x() <= 400 * 4);
            QVERIFY(offset.y() > 0 && offset.y() <= 300 * 4);
            QCOMPARE(f.cell->renderer()->frame().size(), QSize(400, 300));
        } else {
            QCOMPARE(f.bar()->zoom_button()->text(), QStringLiteral("x5.0"));
        }
        for (int i = 0; i < 10; ++i)
            f.cell->zoom_step(false);
        QCOMPARE(paused ? f.cell->paused_zoom() : thread->zoom(), 1.0);
        if (paused)
            QCOMPARE(f.cell->paused_offset(), QPoint(0, 0));
    }

    // A normal-mode drag of a paused picture pans it inside the zoomed picture.
    void dragging_pans_the_paused_picture()
    {
        cell_fixture f(QSize(402, 302));
        QVERIFY(f.open(2));
        QPixmap picture(400, 300);
        picture.fill(Qt::green);
        f.cell->renderer()->setPixmap(picture);
        f.cell->pause();
        f.cell->zoom_step(true); // x1.5: up to 200 x 150 of offset
        const QPoint start = f.cell->paused_offset();
        QSignalSpy moved(f.cell, &VGridPlayer::XYchanged);
        send_mouse(f.cell, QEvent::MouseButtonPress, QPoint(200, 150));
        send_mouse(f.cell, QEvent::MouseMove, QPoint(190, 160));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.last().at(0).toInt(), start.x() + 10);
        QCOMPARE(moved.last().at(1).toInt(), start.y() - 10);
        QCOMPARE(f.cell->paused_offset(), QPoint(start.x() + 10, start.y() - 10));
        send_mouse(f.cell, QEvent::MouseMove, QPoint(-1000, 1000));
        QCOMPARE(f.cell->paused_offset(), QPoint(200, 0));
        send_mouse(f.cell, QEvent::MouseButtonRelease, QPoint(-1000, 1000));
    }

    void a_middle_click_toggles_the_zoom_button()
    {
        cell_fixture f;
        QVERIFY(f.open(2));
        QPushButton* zoom = f.button(VPlayerButtons::btn_type::zoom);
        QTest::mouseClick(f.cell, Qt::MiddleButton, {}, QPoint(100, 100));
        QVERIFY(zoom->isChecked());
        QVERIFY(f.cell->digital_zoom_mode());
        // With the digital zoom on, the wheel steps the zoom control.
        QSignalSpy zoomed(f.bar()->zoom_button(), &ZoomButton::zoomed);
        send_wheel(f.cell, 120);
        send_wheel(f.cell, -120);
        QCOMPARE(zoomed.size(), 2);
        QCOMPARE(zoomed.at(0).at(0).toBool(), true);
        QCOMPARE(zoomed.at(1).at(0).toBool(), false);
        QTest::mouseClick(f.cell, Qt::MiddleButton, {}, QPoint(100, 100));
        QVERIFY(!zoom->isChecked());
        QVERIFY(!f.cell->digital_zoom_mode());
    }

    // The PTZ button switches to ptz_area only for a PTZ camera on its main stream;
    // checking the zoom button clicks it off; edit mode takes over and gives normal back.
    void mouse_modes()
    {
        cell_fixture f(QSize(800, 600));
        QVERIFY(f.open(2, true));
        QPushButton* ptz = f.button(VPlayerButtons::btn_type::ptz);
        QPushButton* zoom = f.button(VPlayerButtons::btn_type::zoom);
        ptz->click();
        QCOMPARE(f.cell->mouse_mode(), VGridPlayer::player_mode::ptz_area);
        zoom->click();
        QVERIFY(!ptz->isChecked());
        QCOMPARE(f.cell->mouse_mode(), VGridPlayer::player_mode::normal);
        ptz->click();
        QVERIFY(!zoom->isChecked());
        QCOMPARE(f.cell->mouse_mode(), VGridPlayer::player_mode::ptz_area);
        f.cell->set_edit_mode(true);
        QCOMPARE(f.cell->mouse_mode(), VGridPlayer::player_mode::edit);
        QVERIFY(f.cell->edit_mode());
        f.cell->set_edit_mode(false);
        QCOMPARE(f.cell->mouse_mode(), VGridPlayer::player_mode::normal);

        cell_fixture plain(QSize(800, 600));
        QVERIFY(plain.open(3, false));
        plain.button(VPlayerButtons::btn_type::ptz)->click();
        QCOMPARE(plain.cell->mouse_mode(), VGridPlayer::player_mode::normal);
    }

    // A left press in normal mode goes out in eventFilterSignal, a double click as
    // mouse_double_click; a right press, and any press on a closed cell, reach the parent.
    void presses_reach_the_grid_or_the_parent()
    {
        parent_widget parent;
        cell_fixture f(QSize(640, 360), &parent);
        QVERIFY(f.open(2));
        QSignalSpy filtered(f.cell, &VGridPlayer::eventFilterSignal);
        QSignalSpy doubled(f.cell, &VGridPlayer::mouse_double_click);
        QTest::mousePress(f.cell, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(f.cell, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(filtered.size(), 1);
        QVERIFY(parent.presses.isEmpty());
        QTest::mouseDClick(f.cell, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(doubled.size(), 1);
        QTest::mousePress(f.cell, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(parent.presses, QList<Qt::MouseButton>{Qt::RightButton});
        f.cell->prepare_close();
        QTest::mousePress(f.cell, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(parent.presses, (QList<Qt::MouseButton>{Qt::RightButton, Qt::LeftButton}));
        // As an event filter the cell passes everything on and filters nothing.
        QWidget watched;
        watched.installEventFilter(f.cell);
        const int before = filtered.size();
        QEvent event(QEvent::User);
        QApplication::sendEvent(&watched, &event);
        QCOMPARE(filtered.size(), before + 1);
    }

    // Alarm monitor: only the close button and the name; focus shows "default".
    void alarm_monitor_mode_and_focus()
    {
        cell_fixture f;
        QVERIFY(f.open(2));
        f.cell->set_alarm_monitor_mode(0);
        QCOMPARE(f.cell->alarm_monitor_mode(), 0);
        QCOMPARE(f.bar()->current_context(), QStringLiteral("default"));
        f.cell->set_alarm_monitor_mode(1);
        QCOMPARE(f.cell->alarm_monitor_mode(), 1);
        QCOMPARE(f.bar()->current_context(), QStringLiteral("am_non_focus"));
        for (int type = 1; type <= VPlayerButtons::button_count; ++type) {
            const auto t = static_cast<VPlayerButtons::btn_type>(type);
            QCOMPARE(f.bar()->is_available(t, QStringLiteral("am_non_focus")), t == VPlayerButtons::btn_type::close);
        }
        QVERIFY(f.bar()->name_button()->isVisibleTo(f.bar()));
        // The quality button stays off while in alarm-monitor mode.
        f.cell->set_quality_available(true);
        f.cell->set_focus_state(1);
        QCOMPARE(f.bar()->current_context(), QStringLiteral("default"));
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::quality, QStringLiteral("default")));
        f.cell->set_focus_state(0);
        QCOMPARE(f.bar()->current_context(), QStringLiteral("am_non_focus"));
        QVERIFY(f.bar()->name_button()->isVisibleTo(f.bar()));
    }

    // The camera's name in the bar; a full-screen cell shows only the name or no bar,
    // as "show_names_in_fullscreen" says; a cell without a name shows no bar.
    void the_name_reaches_the_bar_data()
    {
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("names_in_fullscreen");
        QTest::addColumn<bool>("bar_shown");
        QTest::addColumn<bool>("buttons_shown");
        QTest::newRow("in the grid") << false << false << true << true;
        QTest::newRow("full screen, names") << true << true << true << false;
        QTest::newRow("full screen, no names") << true << false << false << true;
    }

    void the_name_reaches_the_bar()
    {
        QFETCH(bool, fullscreen);
        QFETCH(bool, names_in_fullscreen);
        QFETCH(bool, bar_shown);
        QFETCH(bool, buttons_shown);
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.common.show_names_in_fullscreen = names_in_fullscreen;
        user.common.always_show_player_buttons = true;
        settings->set_user_settings(settings->current_account(), user);
        cell_fixture f;
        auto data = camera_data(2);
        data->fullscreen = fullscreen;
        QVERIFY(f.cell->open(storage::entry_key(QString(), storage::camera, 2), data));
        QCOMPARE(f.bar()->name_button()->text(), QStringLiteral("Вход"));
        QCOMPARE(f.bar()->name_button()->toolTip(), QStringLiteral("Вход"));
        QCOMPARE(f.bar()->isVisibleTo(f.cell), bar_shown);
        if (bar_shown)
            QCOMPARE(f.button(VPlayerButtons::btn_type::snapshot)->isVisibleTo(f.bar()), buttons_shown);

        data = camera_data(3);
        data->name.clear();
        QVERIFY(f.cell->open(storage::entry_key(QString(), storage::camera, 3), data));
        QVERIFY(!f.bar()->isVisibleTo(f.cell));
        user.common.show_names_in_fullscreen = false;
        user.common.always_show_player_buttons = false;
        settings->set_user_settings(settings->current_account(), user);
    }

    // The volume button's state reaches the thread of every open.
    void the_volume_reaches_the_thread()
    {
        cell_fixture f;
        QVERIFY(f.open(2));
        QVERIFY(f.last_thread);
        // The connection is there exactly once: disconnecting it succeeds once.
        QVERIFY(QObject::disconnect(f.cell, &VGridPlayer::audioChanged, f.last_thread.data(), &PlayerThread::setAudio));
        QVERIFY(!QObject::disconnect(f.cell, &VGridPlayer::audioChanged, f.last_thread.data(), &PlayerThread::setAudio));
    }

    // In alarm-monitor mode the bar offers only its close button: no devices, no
    // analytics and no volume, whatever the camera has.
    void the_alarm_monitor_bar_offers_only_close()
    {
        cell_fixture f(QSize(1280, 720));
        f.cell->set_alarm_monitor_mode(1);
        auto data = camera_data(2);
        data->devices = QJsonArray{QJsonObject{{"ID", 1}, {"Name", "Дверь"}}};
        data->analytics = QJsonObject{{"AllowedModules", QJsonArray{QJsonObject{{"algorithm", "faces"}}}}};
        QVERIFY(f.cell->open(storage::entry_key(QString(), storage::camera, 2), data));
        f.cell->onStarted(2, 1920, 1080, 8000, 1);
        for (VPlayerButtons::btn_type t : {VPlayerButtons::btn_type::devices, VPlayerButtons::btn_type::analytics,
                                           VPlayerButtons::btn_type::volume})
            QVERIFY(!f.bar()->is_available(t, QStringLiteral("am_non_focus")));
        // Outside it the same camera offers them.
        cell_fixture plain(QSize(1280, 720));
        QVERIFY(plain.cell->open(storage::entry_key(QString(), storage::camera, 2), data));
        plain.cell->onStarted(2, 1920, 1080, 8000, 1);
        for (VPlayerButtons::btn_type t : {VPlayerButtons::btn_type::devices, VPlayerButtons::btn_type::analytics,
                                           VPlayerButtons::btn_type::volume})
            QVERIFY(plain.bar()->is_available(t, QStringLiteral("default")));
    }

    // The "always show" settings and the stream information take effect at once.
    void settings_changes_reach_the_bar_and_the_label()
    {
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.common.always_show_camera_name = false;
        user.common.always_show_player_buttons = false;
        user.common.stream_info = false;
        settings->set_user_settings(settings->current_account(), user);
        cell_fixture f;
        QVERIFY(f.open(2));
        f.cell->settings_updated(settings::notify::always_show_camera_name);
        f.cell->settings_updated(settings::notify::always_show_player_buttons);
        QVERIFY(!f.bar()->name_button()->isVisibleTo(f.bar()));
        QVERIFY(!f.button(VPlayerButtons::btn_type::snapshot)->isVisibleTo(f.bar()));
        user.common.always_show_camera_name = true;
        user.common.always_show_player_buttons = true;
        settings->set_user_settings(settings->current_account(), user);
        f.cell->settings_updated(settings::notify::always_show_camera_name);
        QVERIFY(f.bar()->name_button()->isVisibleTo(f.bar()));
        QVERIFY(!f.button(VPlayerButtons::btn_type::snapshot)->isVisibleTo(f.bar()));
        f.cell->settings_updated(settings::notify::always_show_player_buttons);
        QVERIFY(f.button(VPlayerButtons::btn_type::snapshot)->isVisibleTo(f.bar()));

        // Switched on, the label starts empty; switched off it keeps its text hidden.
        f.cell->stream_info_label()->setText(QStringLiteral("stale"));
        user.common.stream_info = true;
        settings->set_user_settings(settings->current_account(), user);
        f.cell->settings_updated(settings::notify::stream_info);
        QVERIFY(f.cell->stream_info_label()->isVisibleTo(f.cell));
        QCOMPARE(f.cell->stream_info_label()->text(), QString());
        f.cell->stream_info_label()->setText(QStringLiteral("kept"));
        user.common.stream_info = false;
        user.common.always_show_camera_name = true;
        user.common.always_show_player_buttons = false;
        settings->set_user_settings(settings->current_account(), user);
        f.cell->settings_updated(settings::notify::stream_info);
        QVERIFY(!f.cell->stream_info_label()->isVisibleTo(f.cell));
    }

    // Closing clears what the cell showed of itself: the current mark, the pads, the
    // bar's buttons, the event overlay and the stream label; pausing hides the label.
    void closing_and_pausing_clear_the_cell()
    {
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.common.always_show_camera_name = false;
        user.common.always_show_player_buttons = false;
        user.common.stream_info = true;
        settings->set_user_settings(settings->current_account(), user);
        cell_fixture f(QSize(1280, 720));
        f.cell->settings_updated(settings::notify::stream_info);
        QVERIFY(f.open(2));
        QCOMPARE(f.cell->log_name(), common::camera::ident(QString(), 2).to_string(true));
        f.cell->set_selected(true);
        f.bar()->zoom_button()->click();
        QVERIFY(f.bar()->zoom_button()->isChecked());
        f.cell->show_event_info(QDateTime(QDate(2024, 3, 5), QTime(12, 0)), QStringLiteral("Тревога"), QPixmap(),
                                QString());
        VGridPlayer::show_stream_info(f.cell->stream_info_label(), QStringLiteral("1920x1080"), f.cell->width());
        f.cell->pause();
        QVERIFY(!f.cell->stream_info_label()->isVisibleTo(f.cell));
        f.cell->stream_info_label()->show();

        f.cell->prepare_close();
        QVERIFY(!f.cell->is_selected());
        QVERIFY(!f.bar()->zoom_button()->isChecked());
        QVERIFY(!f.cell->event_info());
        QVERIFY(!f.cell->stream_info_label()->isVisibleTo(f.cell));
        QVERIFY(!f.bar()->name_button()->isVisibleTo(f.bar()));
        QVERIFY(!f.button(VPlayerButtons::btn_type::snapshot)->isVisibleTo(f.bar()));
        user.common.always_show_camera_name = true;
        user.common.stream_info = false;
        settings->set_user_settings(settings->current_account(), user);

        // A cell without a camera logs as its slot.
        f.cell->set_slot(4);
        f.cell->reset();
        QVERIFY(!f.cell->open(storage::entry_key(), std::make_shared<VGridPlayer::player_data_struct>()));
        QCOMPARE(f.cell->log_name(), QStringLiteral("slot 4"));
    }

    // While the own timeline is shown, the grid's rewinding does not reach the cell;
    // the own timeline's does.
    void rewinding_follows_the_own_timeline()
    {
        cell_fixture f(QSize(1280, 720));
        QVERIFY(f.open(2));
        f.cell->set_timeline_shown(true);
        QVERIFY(f.cell->is_timeline_shown());
        QSignalSpy stills(f.cell, &VGridPlayer::needCameraArchiveImage);
        f.cell->onRewindMode(true);
        QVERIFY(!f.cell->in_rewind_mode());
        emit f.bar()->timeline()->rewind_mode(true);
        QVERIFY(f.cell->in_rewind_mode());
        const QDateTime at(QDate(2024, 3, 5), QTime(11, 0));
        f.cell->onRewindProcess(at);
        QCOMPARE(stills.size(), 0);
        emit f.bar()->timeline()->rewind_process(at);
        QCOMPARE(stills.size(), 1);
        emit f.bar()->timeline()->rewind_mode(false);
        f.cell->leave_timeline_mode();
        f.cell->onRewindMode(true);
        QVERIFY(f.cell->in_rewind_mode());
    }

    // Outside the alarm monitor the quality button is available exactly unfocused,
    // and the current-cell mark shows the bar's buttons of an unfocused cell.
    void focus_and_selection_show_the_bar()
    {
        cell_fixture f;
        QVERIFY(f.open(2));
        f.cell->set_focus_state(1);
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::quality, QStringLiteral("default")));
        f.cell->set_focus_state(0);
        QVERIFY(f.bar()->is_available(VPlayerButtons::btn_type::quality, QStringLiteral("default")));
        f.cell->set_quality_available(false);
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::quality, QStringLiteral("default")));
        f.cell->disable_fullscreen_button();
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::fullscreen));
        f.cell->set_bar_visible(false);
        QVERIFY(!f.bar()->isVisibleTo(f.cell));
        f.cell->set_bar_visible(true);
        QVERIFY(f.bar()->isVisibleTo(f.cell));
    }

    void the_stream_label_fits_the_cell()
    {
        QWidget cell;
        QLabel label(&cell);
        QFont font = label.font();
        font.setPixelSize(12);
        label.setFont(font);
        VGridPlayer::show_stream_info(&label, QStringLiteral("a\nbbbb"), 300);
        const QFontMetrics metrics(label.font());
        const int widest = metrics.horizontalAdvance(QStringLiteral("bbbb"));
        QCOMPARE(label.pos(), QPoint(300 - widest - 13, 3));
        QCOMPARE(label.size(), QSize(widest + 10, 2 * metrics.height() + 10));
        QCOMPARE(label.text(), QStringLiteral("a\nbbbb"));
        QCOMPARE(label.font().pixelSize(), 12);

        // Too narrow: the font shrinks, in pixels, down to 1 px and the loop ends.
        VGridPlayer::show_stream_info(&label, QStringLiteral("a\nbbbb"), 1);
        QCOMPARE(label.font().pixelSize(), 1);
        // A font given in points as well.
        QLabel points(&cell);
        QFont point_font = points.font();
        point_font.setPointSize(10);
        points.setFont(point_font);
        VGridPlayer::show_stream_info(&points, QStringLiteral("wide line"), 0);
        QCOMPARE(points.font().pixelSize(), 1);

        VGridPlayer::show_stream_info(&label, QString(), 300);
        QVERIFY(label.text().isEmpty());
    }

    // The thread's stream information reaches the label only with "stream_info".
    void stream_information_follows_the_setting()
    {
        settings::manager* manager = settings::manager::instance();
        settings::user_settings user = manager->user_settings();
        const bool before = user.common.stream_info;
        user.common.stream_info = true;
        manager->set_user_settings(manager->current_account(), user);
        cell_fixture f(QSize(300, 200));
        QVERIFY(f.cell->stream_info_enabled());
        QVERIFY(f.open(2));
        emit f.last_thread->onStreamInfo(QStringLiteral("a\nbbbb"));
        QCOMPARE(f.cell->stream_info_label()->text(), QStringLiteral("a\nbbbb"));
        QVERIFY(f.cell->stream_info_label()->isVisibleTo(f.cell));
        user.common.stream_info = false;
        manager->set_user_settings(manager->current_account(), user);
        QTRY_VERIFY_WITH_TIMEOUT(!f.cell->stream_info_enabled(), testsupport::event_deadline_ms);
        QVERIFY(!f.cell->stream_info_label()->isVisibleTo(f.cell));
        // The fake's thread has ended meanwhile: a new one.
        QVERIFY(f.open(2));
        emit f.last_thread->onStreamInfo(QStringLiteral("c"));
        // Switched off, new information is not taken and the label stays hidden.
        QCOMPARE(f.cell->stream_info_label()->text(), QStringLiteral("a\nbbbb"));
        QVERIFY(!f.cell->stream_info_label()->isVisibleTo(f.cell));
        user.common.stream_info = before;
        manager->set_user_settings(manager->current_account(), user);
    }

    void the_event_overlay_opens_and_closes()
    {
        cell_fixture f;
        QVERIFY(!f.cell->event_info());
        QPixmap image(20, 10);
        image.fill(Qt::red);
        f.cell->show_event_info(QDateTime(QDate(2024, 3, 5), QTime(13, 0, 5)), QStringLiteral("Движение"), image,
                                QString());
        QPointer<VEventInfoOverlay> overlay = f.cell->findChild<VEventInfoOverlay*>(QStringLiteral("event_info"));
        QVERIFY(overlay);
        QCOMPARE(overlay.data(), f.cell->event_info());
        QCOMPARE(overlay->pos(), QPoint(6, 6));
        QVERIFY(overlay->isVisibleTo(f.cell));
        const QList<QLabel*> labels = overlay->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first()->text(), QStringLiteral("13:00:05 05.03.2024\nДвижение"));
        f.cell->close_event_info();
        QVERIFY(overlay.isNull());
        QVERIFY(!f.cell->event_info());
    }
};

namespace {

// Moves the clock a send interval at a time and lets each request sent meanwhile be
// answered before the next step: the server sees them in the order they left.
void advance_answered(utils::manual_clock& clock, qint64 ms)
{
    api::client* api = db::servers::instance()->find(QString())->api();
    while (ms > 0) {
        const qint64 step = qMin<qint64>(ms, PtzButton::send_interval_ms);
        clock.advance(step);
        ms -= step;
        QElapsedTimer waited;
        waited.start();
        while (api->async_in_flight() > 0 && waited.elapsed() < testsupport::event_deadline_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

// The cell's PTZ area, wheel and centring against the test server's camera 2.
class player_cell_ptz_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QJsonObject info_2;

    // The PTZ requests the server has seen, once every request sent has its answer.
    QList<testsupport::logged_request> ptz_requests()
    {
        api::client* api = db::servers::instance()->find(QString())->api();
        QElapsedTimer waited;
        waited.start();
        while (api->async_in_flight() > 0 && waited.elapsed() < testsupport::event_deadline_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QList<testsupport::logged_request> result;
        for (const testsupport::logged_request& request : server.requests())
            if (request.path == QLatin1String("/api/PTZ"))
                result.append(request);
        return result;
    }

    // A 1280x720 cell on camera 2's main stream with the PTZ button checked.
    static void enter_ptz_area(cell_fixture& f, const QJsonObject& info)
    {
        QVERIFY(f.open(2, true));
        f.cell->onGetPtz(2, info);
        QVERIFY(f.bar()->is_available(VPlayerButtons::btn_type::ptz, QStringLiteral("default")));
        f.button(VPlayerButtons::btn_type::ptz)->click();
        QCOMPARE(f.cell->mouse_mode(), VGridPlayer::player_mode::ptz_area);
    }

    static QJsonObject params_of(const testsupport::logged_request& request)
    {
        return QJsonDocument::fromJson(request.value(QStringLiteral("Params")).toUtf8()).object();
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        info_2 = db::servers::instance()
                     ->find(QString())
                     ->api()
                     ->api_request(QStringLiteral("/api/getPTZ"), {{QStringLiteral("CameraID"), QStringLiteral("2")}})
                     .object();
        QVERIFY(info_2.contains(QStringLiteral("zoom")));
    }

    void init() { QVERIFY(server.clear_requests()); }

    void cleanupTestCase()
    {
        if (db::server* main_server = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main_server->ident());
    }

    // Opening a PTZ camera asks its server for the controls once; the answer makes
    // the PTZ button available. First of the class: a cell of an earlier test may
    // still have its own request on the way, which would count here.
    void a_ptz_camera_asks_for_its_controls()
    {
        cell_fixture f(QSize(1280, 720));
        QVERIFY(f.open(2, true));
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::ptz, QStringLiteral("default")));
        QTRY_VERIFY_WITH_TIMEOUT(f.bar()->is_available(VPlayerButtons::btn_type::ptz, QStringLiteral("default")),
                                 testsupport::event_deadline_ms);
        int asked = 0;
        for (const testsupport::logged_request& request : server.requests()) {
            if (request.path.compare(QLatin1String("/api/getPTZ"), Qt::CaseInsensitive) == 0) {
                QCOMPARE(request.value(QStringLiteral("CameraID")), QStringLiteral("2"));
                ++asked;
            }
        }
        QCOMPARE(asked, 1);
        // Another camera, without PTZ: no button.
        QVERIFY(f.open(3, false));
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::ptz, QStringLiteral("default")));
    }

    void clicks_and_drags_centre_the_camera_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("click") << QPoint(640, 360) << QPoint(640, 360) << 960 << 540 << 0 << 0;
        QTest::newRow("drag") << QPoint(100, 100) << QPoint(300, 200) << 300 << 225 << 201 << 101;
        QTest::newRow("drag up and left") << QPoint(300, 200) << QPoint(100, 100) << 450 << 300 << 0 << 0;
    }

    void clicks_and_drags_centre_the_camera()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, w);
        QFETCH(int, h);
        cell_fixture f(QSize(1280, 720));
        enter_ptz_area(f, info_2);
        send_mouse(f.cell, QEvent::MouseButtonPress, from);
        if (to != from)
            send_mouse(f.cell, QEvent::MouseMove, to);
        send_mouse(f.cell, QEvent::MouseButtonRelease, to);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("Center"));
        QCOMPARE(sent.at(0).value("CameraID"), QStringLiteral("2"));
        const QJsonObject params = params_of(sent.at(0));
        QCOMPARE(params.value(QStringLiteral("x")).toInt(), x);
        QCOMPARE(params.value(QStringLiteral("y")).toInt(), y);
        QCOMPARE(params.value(QStringLiteral("w")).toInt(), w);
        QCOMPARE(params.value(QStringLiteral("h")).toInt(), h);
        QCOMPARE(params.value(QStringLiteral("iw")).toInt(), 1920);
        QCOMPARE(params.value(QStringLiteral("ih")).toInt(), 1080);
    }

    // Without a thread the centring assumes a 1920x1080 picture.
    void without_a_thread_the_video_is_full_hd()
    {
        cell_fixture f(QSize(1280, 720));
        f.cell->set_thread_factory([](const VGridPlayer::player_data_struct&, QLabel*) { return nullptr; });
        f.cell->open(storage::entry_key(QString(), storage::camera, 2), camera_data(2, true));
        QVERIFY(!f.cell->thread());
        f.cell->onGetPtz(2, info_2);
        f.cell->onSelectedRect(QRect(320, 180, 1, 1));
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(params_of(sent.at(0)).value(QStringLiteral("x")).toInt(), 480);
        QCOMPARE(params_of(sent.at(0)).value(QStringLiteral("y")).toInt(), 270);
    }

    // A wheel step zooms the camera until the wheel has rested 500 ms.
    void the_wheel_zooms_the_camera_until_it_rests()
    {
        cell_fixture f(QSize(1280, 720));
        enter_ptz_area(f, info_2);
        send_wheel(f.cell, 120);
        advance_answered(f.clock, PtzButton::send_interval_ms);
        QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("ZoomIn"));
        // A second step restarts the wait.
        advance_answered(f.clock, VGridPlayer::ptz_wheel_ms - PtzButton::send_interval_ms - 100);
        send_wheel(f.cell, 120);
        advance_answered(f.clock, VGridPlayer::ptz_wheel_ms - 1);
        sent = ptz_requests();
        QVERIFY(sent.size() < 2 || sent.at(1).value("Action") != QLatin1String("Stop"));
        advance_answered(f.clock, 1 + 4 * PtzButton::send_interval_ms);
        sent = ptz_requests();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().value("Action"), QStringLiteral("Stop"));
        QCOMPARE(sent.first().value("Action"), QStringLiteral("ZoomIn"));
    }

    // A step down zooms out; the zoom-wheel slot presses and releases the same way.
    void downward_steps_zoom_out()
    {
        cell_fixture f(QSize(1280, 720));
        enter_ptz_area(f, info_2);
        send_wheel(f.cell, -120);
        advance_answered(f.clock, VGridPlayer::ptz_wheel_ms + 4 * PtzButton::send_interval_ms);
        QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("ZoomOut"));
        QCOMPARE(sent.at(1).value("Action"), QStringLiteral("Stop"));
        f.cell->onZoomWheel(-1, true);
        advance_answered(f.clock, PtzButton::send_interval_ms);
        sent = ptz_requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(2).value("Action"), QStringLiteral("ZoomOut"));
        f.cell->onZoomWheel(-1, false);
        advance_answered(f.clock, VGridPlayer::ptz_wheel_ms + 4 * PtzButton::send_interval_ms);
        sent = ptz_requests();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.at(3).value("Action"), QStringLiteral("Stop"));
    }

    // onGetPtz for another camera, or for a camera without PTZ, changes nothing.
    void ptz_information_for_another_camera_is_ignored()
    {
        cell_fixture f(QSize(1280, 720));
        QVERIFY(f.open(2, true));
        f.cell->onGetPtz(3, info_2);
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::ptz, QStringLiteral("default")));
        f.cell->set_alarm_monitor_mode(1);
        f.cell->onGetPtz(2, info_2);
        QVERIFY(!f.bar()->is_available(VPlayerButtons::btn_type::ptz, QStringLiteral("default")));
    }

    // A cell deleted while the centring reply is held ends cleanly.
    void closing_while_a_reply_is_held_ends_cleanly()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/PTZ")).delay(300).count(1)));
        auto* f = new cell_fixture(QSize(1280, 720));
        enter_ptz_area(*f, info_2);
        QPointer<VGridPlayer> cell = f->cell;
        send_mouse(cell, QEvent::MouseButtonPress, QPoint(640, 360));
        send_mouse(cell, QEvent::MouseButtonRelease, QPoint(640, 360));
        // The centring left without waiting; the cell goes while its reply is held.
        QVERIFY(db::servers::instance()->find(QString())->api()->async_in_flight() > 0);
        f->cell->prepare_close();
        delete f;
        QVERIFY(cell.isNull());
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("Center"));
    }
};

VELUNAR_TEST(player_cell_test)
VELUNAR_TEST(player_cell_ptz_test)
#include "test_player_cell.moc"
