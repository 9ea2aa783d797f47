#include "journal_fixture.h"

#include "core/utils/desktop.h"
#include "core/utils/manual_clock.h"
#include "core/utils/text_format.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/manager.h"
#include "events/VPopupDownload.h"
#include "events/VPopupElement.h"
#include "events/VPopupPanel.h"
#include "events/popup_placement.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"
#include "widgets/VElidedLabel.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonDocument>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolButton>

#include <memory>

using record_status = downloads::manager::record_status;

namespace {

const QString setup_name = QStringLiteral("velunar-setup.exe");

// A rule for camera 1 of the main server and the subject.
settings::structures::event_notification rule_for(int subject, bool enabled, bool popup)
{
    settings::structures::event_notification rule;
    rule.camera = common::camera::ident(QString(), 1);
    rule.subject = subject;
    rule.enabled = enabled;
    rule.popup = popup;
    return rule;
}

void set_notifications(const QList<settings::structures::event_notification>& rules, int display_time)
{
    settings::manager* settings = settings::manager::instance();
    settings::user_settings user = settings->user_settings();
    user.events.notifications.filter = rules;
    user.events.notifications.display_time = display_time;
    settings->set_user_settings(settings->current_account(), user);
}

db::events::event_ptr make(quint64 id, const QString& server, int camera, int subject)
{
    auto event = std::make_shared<db::events::event>();
    event->server = server;
    event->id = id;
    event->camera = common::camera::ident(server, uint(camera));
    event->subject_id = subject;
    event->subject_name = QStringLiteral("Тема %1").arg(subject);
    event->time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    return event;
}

QString text_of(QWidget* popup, const QString& name)
{
    if (auto* elided = popup->findChild<VElidedLabel*>(name))
        return elided->fullText();
    auto* label = popup->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

bool row_shown(QWidget* popup, const QString& name)
{
    auto* label = popup->findChild<QLabel*>(name);
    return label && !label->isHidden();
}

QToolButton* button(QWidget* popup, const QString& name)
{
    return popup->findChild<QToolButton*>(name);
}

// Lets the panel's layout settle: deferred deletions, layout requests and the
// resizes they bring.
void settle_layout()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

class popups_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;
    std::unique_ptr<utils::manual_clock> clock;
    std::unique_ptr<testsupport::temp_dir> folders;
    std::unique_ptr<utils::manual_clock> download_clock;
    std::unique_ptr<downloads::manager> downloads;
    testsupport::test_server files; // the shared test data: "/files/velunar-setup.exe"

    QRect screen_area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QUrl file_url() const { return files.base_url().resolved(QUrl(QStringLiteral("/files/") + setup_name)); }

    std::unique_ptr<VPopupPanel> make_panel()
    {
        auto panel = std::make_unique<VPopupPanel>(nullptr, clock.get(), downloads.get());
        panel->set_active(true);
        panel->update_screen(screen_area().center());
        return panel;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        folders = std::make_unique<testsupport::temp_dir>();
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        QVERIFY2(servers.add_a(error), qPrintable(error));
        QVERIFY2(files.start(), qPrintable(files.error_text()));
        settings::manager* settings = settings::manager::instance();
        settings->set_current_account(settings::account(servers.a.address(), QStringLiteral("op"), QString()));
        settings::user_settings user = settings->user_settings();
        user.download.path = folders->file(QStringLiteral("Загрузки"));
        settings->set_user_settings(settings->current_account(), user);
        download_clock = std::make_unique<utils::manual_clock>();
        downloads = std::make_unique<downloads::manager>(downloads::manager::default_size_limit, download_clock.get());
    }

    void init()
    {
        clock = std::make_unique<utils::manual_clock>();
        set_notifications({rule_for(100, true, true), rule_for(101, false, true), rule_for(102, true, false)}, 5);
        QCoreApplication::processEvents();
        QVERIFY(files.reset());
    }

    void cleanupTestCase()
    {
        downloads->clear();
        downloads.reset();
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    void admission_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("subject");
        QTest::addColumn<int>("camera");
        QTest::addColumn<bool>("shown");
        QTest::newRow("active, enabled popup rule") << true << 100 << 1 << true;
        QTest::newRow("not active") << false << 100 << 1 << false;
        QTest::newRow("rule not enabled") << true << 101 << 1 << false;
        QTest::newRow("rule without popup") << true << 102 << 1 << false;
        QTest::newRow("no rule for the camera") << true << 100 << 2 << false;
        QTest::newRow("no rule for the subject") << true << 215 << 1 << false;
        QTest::newRow("unknown subject") << true << 999 << 1 << false;
    }

    // A popup only while active, for a known subject whose rule for the camera is
    // enabled and asks for a popup.
    void admission()
    {
        QFETCH(bool, active);
        QFETCH(int, subject);
        QFETCH(int, camera);
        QFETCH(bool, shown);
        if (subject == 999) {
            auto rules = settings::manager::instance()->user_settings().events.notifications.filter;
            rules.append(rule_for(999, true, true));
            set_notifications(rules, 5);
        }
        VPopupPanel panel(nullptr, clock.get(), downloads.get());
        panel.set_active(active);
        panel.sse_event(QString(), make(1, QString(), camera, subject));
        QCOMPARE(panel.shown_events().size(), shown ? 1 : 0);
        QCOMPARE(panel.isVisible(), shown);
    }

    // What arrived before activation is not kept for later; the queued connection
    // from the event manager delivers the events that come after.
    void events_before_activation_never_show()
    {
        VPopupPanel panel(nullptr, clock.get(), downloads.get());
        emit db::events::manager::instance()->sse_event(QString(), make(1, QString(), 1, 100));
        QCoreApplication::processEvents();
        panel.set_active(true);
        QCoreApplication::processEvents();
        QVERIFY(panel.shown_events().isEmpty());
        emit db::events::manager::instance()->sse_event(QString(), make(2, QString(), 1, 100));
        QTRY_COMPARE_WITH_TIMEOUT(panel.shown_events().size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(panel.shown_events().first()->shown_event()->id, quint64(2));
    }

    // The panel's right and bottom edges sit 4 px inside the available area, also
    // after a second popup grows it upwards.
    void placed_in_the_corner()
    {
        auto panel = make_panel();
        const QRect area = screen_area();
        QCOMPARE(panel->area(), area);
        panel->sse_event(QString(), make(1, QString(), 1, 100));
        settle_layout();
        const int first_height = panel->height();
        QCOMPARE(panel->geometry().right(), area.right() - VPopupPanel::screen_margin);
        QCOMPARE(panel->geometry().bottom(), area.bottom() - VPopupPanel::screen_margin);
        panel->sse_event(QString(), make(2, QString(), 1, 100));
        settle_layout();
        QVERIFY(panel->height() > first_height);
        QCOMPARE(panel->geometry().right(), area.right() - VPopupPanel::screen_margin);
        QCOMPARE(panel->geometry().bottom(), area.bottom() - VPopupPanel::screen_margin);
        QCOMPARE(panel->width(), VPopupPanel::panel_width);
        // A point on no screen keeps the area and the place.
        const QPoint before = panel->pos();
        panel->update_screen(QPoint(-100000, -100000));
        QCOMPARE(panel->area(), area);
        QCOMPARE(panel->pos(), before);
    }

    // The strip is placed from its final height when a batch is built: the corner
    // is right before any layout request or resize reaches the event loop, for the
    // first batch (shown then) and for one that grows a shown strip.
    void placed_from_the_final_height()
    {
        auto panel = make_panel();
        const QRect area = screen_area();
        int shown_bottom = -1;
        struct show_watch : QObject {
            int* bottom;
            explicit show_watch(int* b) : bottom(b) {}
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show)
                    *bottom = static_cast<QWidget*>(watched)->geometry().bottom();
                return false;
            }
        } watch(&shown_bottom);
        panel->installEventFilter(&watch);
        for (int round = 1; round <= 2; ++round) {
            panel->sse_event(QString(), make(round, QString(), 1, 100));
            panel->sse_event(QString(), make(10 + round, QString(), 1, 100));
            QCOMPARE(panel->shown_events().size(), 2 * round);
            QCOMPARE(panel->height(), panel->sizeHint().height());
            QCOMPARE(panel->geometry().right(), area.right() - VPopupPanel::screen_margin);
            QCOMPARE(panel->geometry().bottom(), area.bottom() - VPopupPanel::screen_margin);
            QCOMPARE(shown_bottom, area.bottom() - VPopupPanel::screen_margin);
            const int height = panel->height();
            settle_layout();
            QCOMPARE(panel->height(), height);
            QCOMPARE(panel->geometry().bottom(), area.bottom() - VPopupPanel::screen_margin);
        }
        panel->removeEventFilter(&watch);
    }

    // Subject and camera name, or "Сервер не найден"; no picture and no description
    // hide both rows; the popup closes display_time seconds later.
    void event_popup_texts_and_display_time()
    {
        auto panel = make_panel();
        panel->sse_event(QString(), make(7, QString(), 1, 100));
        QCOMPARE(panel->shown_events().size(), 1);
        VPopupElement* popup = panel->shown_events().first();
        QCOMPARE(text_of(popup, "subject"), QStringLiteral("Тема 100"));
        QCOMPARE(text_of(popup, "camera"), QStringLiteral("Вход"));
        QVERIFY(!row_shown(popup, "image"));
        QVERIFY(!row_shown(popup, "extra"));
        QCOMPARE(button(popup, "close_btn")->text(), QStringLiteral("✕"));

        // The camera of a server that is not registered.
        VPopupElement lone(nullptr, clock.get());
        lone.set_event(make(8, QStringLiteral("{gone}"), 1, 100), 5);
        QCOMPARE(text_of(&lone, "camera"), QStringLiteral("Сервер не найден"));

        clock->advance(4999);
        QCOMPARE(panel->shown_events().size(), 1);
        clock->advance(1);
        QVERIFY(panel->shown_events().isEmpty());
        QVERIFY(panel->isHidden());
    }

    // The time stamp in Russian whatever the system's language (the tests run under
    // the C locale, whose month names are English).
    void time_stamp_in_russian()
    {
        auto panel = make_panel();
        panel->sse_event(QString(), make(1, QString(), 1, 100));
        QCOMPARE(panel->shown_events().size(), 1);
        QCOMPARE(text_of(panel->shown_events().first(), "timestamp"), QStringLiteral("07:08:09 6 мая 2024"));
    }

    // White texts on the dark ground; the dark hover colour only in the popup under the
    // pointer, and white again once the pointer left it.
    void texts_dark_only_under_the_pointer()
    {
        auto panel = make_panel();
        panel->sse_event(QString(), make(1, QString(), 1, 100));
        panel->sse_event(QString(), make(2, QString(), 1, 100));
        settle_layout();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QCOMPARE(panel->shown_events().size(), 2);
        VPopupElement* first = panel->shown_events().at(0);
        VPopupElement* second = panel->shown_events().at(1);
        const QColor white(QStringLiteral("#ffffff"));
        const QColor dark(QStringLiteral("#1d1f21"));
        const auto colour = [](QWidget* popup, const QString& name) {
            return popup->findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
        };
        const QStringList labels{"timestamp", "subject", "camera"};
        for (const QString& name : labels) {
            QCOMPARE(colour(first, name), white);
            QCOMPARE(colour(second, name), white);
        }
        // The platform's cursor: it moves the pointer as the window system does, with
        // the enter and leave events.
        const auto point_at = [](QWidget* target) {
            QCursor::setPos(target->mapToGlobal(target->rect().center()));
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::widgetAt(QCursor::pos()), target, testsupport::event_deadline_ms);
            QCoreApplication::processEvents();
        };
        point_at(first->findChild<QLabel*>("subject"));
        for (const QString& name : labels) {
            QCOMPARE(colour(first, name), dark);
            QCOMPARE(colour(second, name), white);
        }
        point_at(second->findChild<QLabel*>("camera"));
        for (const QString& name : labels) {
            QCOMPARE(colour(first, name), white);
            QCOMPARE(colour(second, name), dark);
        }
        point_at(panel->findChild<QToolButton*>("close_btn", Qt::FindDirectChildrenOnly));
        for (const QString& name : labels) {
            QCOMPARE(colour(first, name), white);
            QCOMPARE(colour(second, name), white);
        }
    }

    // 0 seconds closes at once; a new display time applies to later popups only.
    void display_time_changes()
    {
        set_notifications({rule_for(100, true, true)}, 0);
        auto panel = make_panel();
        panel->sse_event(QString(), make(1, QString(), 1, 100));
        QCOMPARE(panel->shown_events().size(), 1);
        clock->advance(0);
        QVERIFY(panel->shown_events().isEmpty());

        set_notifications({rule_for(100, true, true)}, 10);
        panel->sse_event(QString(), make(2, QString(), 1, 100)); // before the notice: 0 s
        QCoreApplication::processEvents();
        panel->sse_event(QString(), make(3, QString(), 1, 100)); // after it: 10 s
        QCOMPARE(panel->shown_events().size(), 2);
        clock->advance(0);
        QCOMPARE(panel->shown_events().size(), 1);
        QCOMPARE(panel->shown_events().first()->shown_event()->id, quint64(3));
        clock->advance(9999);
        QCOMPARE(panel->shown_events().size(), 1);
        clock->advance(1);
        QVERIFY(panel->shown_events().isEmpty());
    }

    // A press on the subject reports the event; the popup stays. The close button
    // does not report it.
    void press_reports_the_event()
    {
        auto panel = make_panel();
        panel->sse_event(QString(), make(42, QString(), 1, 100));
        VPopupElement* popup = panel->shown_events().first();
        QSignalSpy clicked(panel.get(), &VPopupPanel::event_clicked);
        QTest::mouseClick(popup->findChild<QLabel*>("subject"), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        const auto id = clicked.first().first().value<db::events::ident>();
        QCOMPARE(id, (db::events::ident{QString(), 42}));
        QCOMPARE(panel->shown_events().size(), 1);
        QTest::mouseClick(button(popup, "close_btn"), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(panel->shown_events().isEmpty());
    }

    // A description megabytes long: the popup shows a bounded part of it, the event
    // keeps all of it.
    void long_description_is_cut()
    {
        set_notifications({rule_for(215, true, true)}, 5);
        auto panel = make_panel();
        QString comment;
        while (comment.size() < 3900 * 1000)
            comment += QStringLiteral("длинный комментарий ");
        QJsonObject object = journaltest::event_object(77, 1, 215, QDateTime::currentSecsSinceEpoch());
        object.insert("Message2", comment);
        const db::events::event_ptr event = db::events::make_event(QJsonDocument(object), QString());
        QCOMPARE(event->description(), comment);
        panel->sse_event(QString(), event);
        QCOMPARE(panel->shown_events().size(), 1);
        const QString shown = text_of(panel->shown_events().first(), "extra");
        QCOMPARE(shown.size(), utils::max_shown_text);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(row_shown(panel->shown_events().first(), "extra"));
        QCOMPARE(panel->shown_events().first()->shown_event()->description(), comment);
    }

    // An event with a large picture: its popup is built once the picture has been
    // decoded on a pool thread; the turn that would have built it does not wait.
    void picture_popup_waits_for_its_decode()
    {
        db::events::manager* manager = db::events::manager::instance();
        QVERIFY(servers.a.add_rule(QJsonObject{
            {"path", "/api/GetFilterEventSubjectIDsWithCameraIDs"},
            {"count", 1},
            {"body", R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1]}, {"ID": 533, "Name": "Объект", "CameraIDs": [1]}])"}}));
        manager->reload_event_subjects();
        QTRY_VERIFY_WITH_TIMEOUT(manager->event_subjects().contains(533), testsupport::event_deadline_ms);
        set_notifications({rule_for(533, true, true)}, 5);

        QImage frame(8192, 8192, QImage::Format_Grayscale8);
        frame.fill(128);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(frame.save(&buffer, "JPEG"));
        QJsonObject object = journaltest::event_object(91, 1, 533, QDateTime::currentSecsSinceEpoch());
        object.insert("Param", QJsonObject{{"ClassName", "car"}, {"Image", QString::fromLatin1(jpeg.toBase64())}});

        auto panel = make_panel();
        QElapsedTimer turn;
        turn.start();
        const db::events::event_ptr event = db::events::make_event(QJsonDocument(object), QString());
        panel->sse_event(QString(), event);
        QCoreApplication::sendPostedEvents(panel.get(), QEvent::MetaCall);
        qInfo("event made and its build turn run in %lld ms, popup built then: %s", turn.elapsed(),
              panel->findChildren<VPopupElement*>().isEmpty() ? "no" : "yes");
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChildren<VPopupElement*>().size(), 1, 30000);
        VPopupElement* popup = panel->findChildren<VPopupElement*>().first();
        QVERIFY(row_shown(popup, "image"));
        const auto& detected = dynamic_cast<const db::events::event_object_detected&>(*event);
        QVERIFY(detected.decoding && detected.decoding->decoded_elsewhere());
        QCOMPARE(event->image_size(), QSize(1080, 1080));

        manager->reload_event_subjects();
        QTRY_VERIFY_WITH_TIMEOUT(!manager->event_subjects().contains(533), testsupport::event_deadline_ms);
    }

    // The strip's place: the corner where nothing is there; else the clear place
    // nearest it, inside the area; nothing where no room is clear. A 1280 × 720
    // area, a 210 × 100 strip, 4 px margins.
    void place_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QVector<QRect>>("keep_clear");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): no place
        const QSize strip(210, 100);
        const QRect top_panel(0, 0, 1280, 48);
        QTest::newRow("nothing there") << strip << QVector<QRect>{} << QPoint(1066, 616);
        QTest::newRow("top panel only") << strip << QVector<QRect>{top_panel} << QPoint(1066, 616);
        // A cell's buttons in the corner: the strip stands right above them.
        QTest::newRow("buttons in the corner")
            << strip << QVector<QRect>{top_panel, QRect(1100, 688, 180, 32)} << QPoint(1066, 584);
        // A second row of cells: its buttons leave too little room above the lower
        // ones, so the strip goes left of both clusters, not over the top panel.
        QTest::newRow("two rows of buttons")
            << QSize(210, 300) << QVector<QRect>{top_panel, QRect(1100, 688, 180, 32), QRect(1100, 380, 180, 32)}
            << QPoint(886, 416);
        QTest::newRow("buttons the width of the screen")
            << QSize(210, 400) << QVector<QRect>{top_panel, QRect(0, 688, 1280, 32), QRect(0, 380, 1280, 32)}
            << QPoint(-1, -1);
        QTest::newRow("taller than the area") << QSize(210, 800) << QVector<QRect>{} << QPoint(-1, -1);
    }

    void place()
    {
        QFETCH(QSize, size);
        QFETCH(QVector<QRect>, keep_clear);
        QFETCH(QPoint, expected);
        const QRect area(0, 0, 1280, 720);
        const std::optional<QPoint> place = events::popup_place(area, size, keep_clear, VPopupPanel::screen_margin);
        QCOMPARE(place.value_or(QPoint(-1, -1)), expected);
        if (!place)
            return;
        const QRect strip(*place, size);
        QVERIFY(area.contains(strip));
        for (const QRect& rect : keep_clear)
            QVERIFY(!rect.adjusted(-4, -4, 4, 4).intersects(strip));
    }

    // The panel keeps the top panel and a cell's buttons in the corner free with one,
    // two and three popups up, inside the area; where the popups leave no clear
    // room the oldest event popups go.
    void panel_keeps_controls_free()
    {
        auto panel = make_panel();
        const QRect area = screen_area();
        const QRect top_panel(area.x(), area.y(), area.width(), 48);
        const QRect buttons(area.right() - 180, area.bottom() - 31, 180, 32);
        panel->set_keep_clear([&] { return QVector<QRect>{top_panel, buttons}; });
        for (int count = 1; count <= 3; ++count) {
            panel->sse_event(QString(), make(quint64(count), QString(), 1, 100));
            settle_layout();
            QCOMPARE(panel->shown_events().size(), count);
            const QRect strip = panel->geometry();
            QVERIFY2(area.contains(strip), qPrintable(QString::number(count)));
            QVERIFY(!strip.intersects(top_panel));
            QVERIFY(!strip.intersects(buttons));
            QCOMPARE(strip.right(), area.right() - VPopupPanel::screen_margin);
            QCOMPARE(strip.bottom(), buttons.top() - VPopupPanel::screen_margin - 1);
        }
        // Buttons across the whole area's width, a little above its middle: the
        // strip fits only under them, and the oldest popups go until it does.
        const int band_top = area.y() + area.height() / 2 - 40;
        const QRect band(area.x(), band_top, area.width(), 32);
        const int room = area.bottom() - VPopupPanel::screen_margin - (band.bottom() + VPopupPanel::screen_margin);
        panel->set_keep_clear([&] { return QVector<QRect>{top_panel, band}; });
        const int count = 3 + room / 40 + 2; // more than the room holds
        for (int id = 4; id <= count; ++id) {
            panel->sse_event(QString(), make(quint64(id), QString(), 1, 100));
            settle_layout();
        }
        QVERIFY(panel->shown_events().size() < count);
        QCOMPARE(panel->shown_events().last()->shown_event()->id, quint64(count));
        QVERIFY2(!panel->geometry().intersects(band), qPrintable(QString::number(panel->height())));
        QVERIFY(area.contains(panel->geometry()));
    }

    // Too many popups for the screen: the oldest event popups go, the download stays.
    void overflow_drops_the_oldest_events()
    {
        auto panel = make_panel();
        QSignalSpy finished(downloads.get(), &downloads::manager::finished);
        const QUuid download = downloads->start_download(file_url(), QString(), false, true, false);
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(panel->shown_downloads().size(), 1);
        const int many = screen_area().height() / 40 + 2;
        for (int i = 1; i <= many; ++i) {
            panel->sse_event(QString(), make(quint64(i), QString(), 1, 100));
            settle_layout();
        }
        QVERIFY(panel->shown_events().size() < many);
        QVERIFY(panel->shown_events().size() > 0);
        QCOMPARE(panel->shown_events().last()->shown_event()->id, quint64(many));
        const QList<VPopupElement*> kept = panel->shown_events();
        for (int i = 1; i < kept.size(); ++i)
            QCOMPARE(kept[i]->shown_event()->id, kept[i - 1]->shown_event()->id + 1);
        QCOMPARE(panel->shown_downloads().size(), 1);
        QCOMPARE(panel->shown_downloads().first()->id(), download);
        QVERIFY(panel->geometry().top() >= screen_area().top());
        QCOMPARE(panel->geometry().bottom(), screen_area().bottom() - VPopupPanel::screen_margin);

        // The close button under the strip empties both lists and hides the panel.
        QTest::mouseClick(panel->findChild<QToolButton*>("close_btn", Qt::FindDirectChildrenOnly), Qt::LeftButton);
        QVERIFY(panel->shown_events().isEmpty());
        QVERIFY(panel->shown_downloads().isEmpty());
        QVERIFY(!panel->download_popup(download));
        QVERIFY(panel->isHidden());
    }

    // A burst from the server's event stream, in one chunk: only about the popups
    // that fit are built, and the strip is laid out a few times, not once a popup.
    // The newest stay, in order, inside the screen's area.
    void burst_from_the_stream()
    {
        auto panel = make_panel();
        db::events::manager* manager = db::events::manager::instance();
        manager->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(servers.a.events_open(), 1, 30000);

        struct counter : QObject {
            QWidget* panel = nullptr;
            int polished = 0; // popups built and shown
            int resizes = 0;  // layout passes that changed the strip
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Polish && qobject_cast<VPopupElement*>(watched))
                    ++polished;
                if (event->type() == QEvent::Resize && watched == panel)
                    ++resizes;
                return false;
            }
        } count;
        count.panel = panel.get();
        qApp->installEventFilter(&count);
        int handled = 0;
        connect(manager, &db::events::manager::sse_event, panel.get(),
                [&handled](QString, db::events::event_ptr) { ++handled; }, Qt::QueuedConnection);

        constexpr int burst = 400;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QByteArray chunk;
        for (int i = 1; i <= burst; ++i)
            chunk += "data: " + QJsonDocument(journaltest::event_object(quint64(5000 + i), 1, 100, now))
                                    .toJson(QJsonDocument::Compact)
                     + "\n\n";
        QCOMPARE(servers.a.events_push(chunk), 1);
        QTRY_COMPARE_WITH_TIMEOUT(handled, burst, 60000);
        settle_layout();
        const QList<VPopupElement*> kept = panel->shown_events();
        settle_layout();
        qApp->removeEventFilter(&count);
        manager->remove_sse_server(QString());

        qInfo("burst of %d: %d popups built, %d strip resizes, %d kept", burst, count.polished, count.resizes,
              int(kept.size()));
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept.last()->shown_event()->id, quint64(5000 + burst));
        for (int i = 1; i < kept.size(); ++i)
            QCOMPARE(kept[i]->shown_event()->id, kept[i - 1]->shown_event()->id + 1);
        QVERIFY(panel->geometry().top() >= screen_area().top());
        QVERIFY2(count.polished <= burst / 8, qPrintable(QString::number(count.polished)));
        QVERIFY2(count.resizes <= burst / 8, qPrintable(QString::number(count.resizes)));
    }

    // After the stream reconnects, the server sends again the events of the last
    // moments (same ids): they are not new, so the popups the operator closed stay
    // closed and no sound plays; an event the stream had not sent yet still comes.
    void replayed_backlog_after_reconnect()
    {
        auto panel = make_panel();
        auto sound_rule = rule_for(100, true, true);
        sound_rule.sound = true;
        set_notifications({sound_rule}, 30);
        int sounds = 0;
        utils::desktop_calls calls = utils::default_desktop_calls();
        calls.play_sound = [&sounds](const QString&) { ++sounds; };
        const utils::desktop_calls previous = utils::set_desktop_calls(calls);
        db::events::manager* manager = db::events::manager::instance();
        QSignalSpy connection(manager, &db::events::manager::sse_connection);
        manager->add_sse_server(db::servers::instance()->find(QString()));
        // A stream of an earlier test may still count as open until a push finds it gone.
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, 30000);
        int handled = 0;
        connect(manager, &db::events::manager::sse_event, panel.get(),
                [&handled](QString, db::events::event_ptr) { ++handled; }, Qt::QueuedConnection);

        constexpr int backlog = 20;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto chunk = [now](quint64 from, quint64 to) {
            QByteArray bytes;
            for (quint64 id = from; id <= to; ++id)
                bytes += "data: " + QJsonDocument(journaltest::event_object(id, 1, 100, now)).toJson(QJsonDocument::Compact)
                         + "\n\n";
            return bytes;
        };
        QVERIFY(servers.a.events_push(chunk(7001, 7000 + backlog)) >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(handled, backlog, 30000);
        settle_layout();
        QVERIFY(!panel->shown_events().isEmpty());
        const int sounded = sounds;
        QCOMPARE(sounded, backlog);
        QTest::mouseClick(panel->findChild<QToolButton*>("close_btn", Qt::FindDirectChildrenOnly), Qt::LeftButton);
        QVERIFY(panel->shown_events().isEmpty());

        // The server ends the stream; the manager reconnects within a second or so and
        // the server replays its backlog, then one event of its own.
        connection.clear();
        QVERIFY(servers.a.events_close() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty() && connection.last().at(1).toBool(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(servers.a.events_open(), 1, 30000);
        QCOMPARE(servers.a.events_push(chunk(7001, 7000 + backlog + 1)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(handled >= backlog + 1, 30000);
        settle_layout();
        QTest::qWait(50);
        settle_layout();
        manager->remove_sse_server(QString());
        utils::set_desktop_calls(previous);

        qInfo("replayed %d: %d emitted again, %d popups shown, %d sounds", backlog, handled - backlog,
              int(panel->shown_events().size()), sounds - sounded);
        QCOMPARE(handled, backlog + 1);
        QCOMPARE(sounds - sounded, 1);
        QCOMPARE(panel->shown_events().size(), 1);
        QCOMPARE(panel->shown_events().first()->shown_event()->id, quint64(7000 + backlog + 1));
    }

    // A download in progress: added, then running, closing 15 s after it was shown;
    // its completion opens a finished popup with the file name and both open buttons,
    // closing 15 s later. The buttons report the download.
    void download_popups()
    {
        auto panel = make_panel();
        QVERIFY(files.add_rule(testsupport::rule("/files/" + setup_name).drip(4096, 300)));
        QSignalSpy started(downloads.get(), &downloads::manager::started);
        QSignalSpy finished(downloads.get(), &downloads::manager::finished);
        const QUuid id = downloads->start_download(file_url(), QString(), false, true, false);
        QVERIFY(!id.isNull());
        VPopupDownload* popup = panel->download_popup(id);
        QVERIFY(popup);
        QCOMPARE(text_of(popup, "status"), QStringLiteral("Загрузка добавлена"));
        QVERIFY(!button(popup, "open_btn")->isHidden());
        QVERIFY(!button(popup, "open_btn")->isEnabled());
        QVERIFY(!button(popup, "open_folder_btn")->isEnabled());
        QVERIFY(button(popup, "download_manager_btn")->isEnabled());
        QCOMPARE(button(popup, "open_folder_btn")->toolTip(), QStringLiteral("Показать в папке"));
        QVERIFY(started.wait(testsupport::event_deadline_ms));
        QCOMPARE(text_of(popup, "status"), QStringLiteral("Идёт загрузка"));
        QVERIFY(!popup->findChild<QProgressBar*>("progress")->isHidden());
        clock->advance(VPopupDownload::hide_ms);
        QVERIFY(!panel->download_popup(id));
        QVERIFY(panel->shown_downloads().isEmpty());

        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        popup = panel->download_popup(id);
        QVERIFY(popup);
        QCOMPARE(text_of(popup, "status"), QStringLiteral("Загрузка завершена"));
        QCOMPARE(text_of(popup, "target"), QFileInfo(downloads->get_record(id).target).fileName());
        QVERIFY(!text_of(popup, "target").isEmpty());
        QVERIFY(button(popup, "open_btn")->isEnabled());
        QVERIFY(button(popup, "open_folder_btn")->isEnabled());
        QVERIFY(popup->findChild<QProgressBar*>("progress")->isHidden());

        QSignalSpy open(panel.get(), &VPopupPanel::open_download);
        QSignalSpy folder(panel.get(), &VPopupPanel::open_download_folder);
        QSignalSpy manager(panel.get(), &VPopupPanel::open_download_manger);
        QTest::mouseClick(button(popup, "open_btn"), Qt::LeftButton);
        QTest::mouseClick(button(popup, "open_folder_btn"), Qt::LeftButton);
        QTest::mouseClick(button(popup, "download_manager_btn"), Qt::LeftButton);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().first().toUuid(), id);
        QCOMPARE(folder.size(), 1);
        QCOMPARE(folder.first().first().toUuid(), id);
        QCOMPARE(manager.size(), 1);
        QCOMPARE(manager.first().first().toUuid(), id);

        clock->advance(VPopupDownload::hide_ms - 1);
        QCOMPARE(panel->download_popup(id), popup);
        clock->advance(1);
        QVERIFY(!panel->download_popup(id));
        QVERIFY(panel->isHidden());
    }

    // A clip names its camera; the installer has no "open_btn".
    void clip_and_installer()
    {
        auto panel = make_panel();
        QSignalSpy finished(downloads.get(), &downloads::manager::finished);
        const QUuid clip = downloads->start_download(file_url(), QString(), false, true, false);
        downloads::manager::metainfo info;
        info.camera = common::camera::ident(QString(), 1);
        info.camera_name = QStringLiteral("Вход");
        info.archive_date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        info.archive_duration = 60;
        QVERIFY(downloads->set_metainfo(clip, info));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(text_of(panel->download_popup(clip), "target"), QStringLiteral("Вход"));

        const QUuid installer = downloads->start_download_installer(file_url());
        QVERIFY(!installer.isNull());
        QVERIFY(button(panel->download_popup(installer), "open_btn")->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, testsupport::event_deadline_ms);
        QVERIFY(button(panel->download_popup(installer), "open_btn")->isHidden());
    }

    // The time line of a popup is never cut: a long date (a long month, two-digit
    // day) fits beside the close button, in the event popup and the download popup.
    void time_line_fits()
    {
        auto panel = make_panel();
        const QDateTime long_date(QDate(2026, 9, 30), QTime(23, 58, 58));
        download_clock->set_now(long_date);
        QSignalSpy finished(downloads.get(), &downloads::manager::finished);
        const QUuid id = downloads->start_download(file_url(), QString(), false, true, false);
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        VPopupDownload* popup = panel->download_popup(id);
        QVERIFY(popup);
        auto* label = popup->findChild<QLabel*>(QStringLiteral("timestamp"));
        QCOMPARE(label->text(), utils::interface_locale().toString(long_date, QStringLiteral("hh:mm:ss d MMM yyyy")));
        qInfo("time line of %d px in a label of %d px", label->fontMetrics().horizontalAdvance(label->text()),
              label->contentsRect().width());
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px")
                                .arg(label->fontMetrics().horizontalAdvance(label->text()))
                                .arg(label->contentsRect().width())));
        QVERIFY(label->geometry().right() < button(popup, "close_btn")->geometry().left());
    }

    // Two popups of one download: the first closing leaves the second the one that
    // hears of completion.
    void second_popup_of_a_download_keeps_its_place()
    {
        auto panel = make_panel();
        QVERIFY(files.add_rule(testsupport::rule("/files/" + setup_name).drip(4096, 300)));
        QSignalSpy finished(downloads.get(), &downloads::manager::finished);
        const QUuid id = downloads->start_download(file_url(), QString(), false, true, false);
        VPopupDownload* first = panel->download_popup(id);
        QVERIFY(first);
        clock->advance(1000);
        emit downloads->added(id);
        VPopupDownload* second = panel->download_popup(id);
        QVERIFY(second && second != first);
        clock->advance(VPopupDownload::hide_ms - 1000);
        QCOMPARE(panel->shown_downloads(), QList<VPopupDownload*>{second});
        QCOMPARE(panel->download_popup(id), second);
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(panel->shown_downloads(), QList<VPopupDownload*>{second});
        QCOMPARE(text_of(second, "status"), QStringLiteral("Загрузка завершена"));
        QVERIFY(button(second, "open_folder_btn")->isEnabled());
    }
};

VELUNAR_TEST(popups_test)
#include "test_popups.moc"
