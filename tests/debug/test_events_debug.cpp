#include "core/utils/desktop.h"
#include "db/events/manager.h"
#include "debug/VEventsDebug.h"
#include "debug/VEventsDebugModel.h"
#include "debug_settings_scope.h"

#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableView>

namespace {

db::events::event_ptr stream_event(const QString& name, const QString& subject_name, bool with_picture)
{
    auto e = std::make_shared<db::events::event_face>();
    e->id = 42;
    e->subject_id = 7;
    e->name = name;
    e->subject_name = subject_name;
    e->time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    if (with_picture) {
        QPixmap picture(8, 8);
        picture.fill(Qt::red);
        e->picture = picture;
    }
    return e;
}

// Counts the sounds played instead of playing them.
struct sound_counter {
    int played = 0;
    utils::desktop_calls previous;
    sound_counter()
    {
        utils::desktop_calls calls;
        calls.open_url = [](const QUrl&) { return true; };
        calls.show_in_folder = [](const QString&) { return true; };
        calls.play_sound = [this](const QString&) { ++played; };
        previous = utils::set_desktop_calls(calls);
    }
    ~sound_counter() { utils::set_desktop_calls(previous); }
};

struct inspector {
    debugtest::settings_scope settings;
    std::unique_ptr<VEventsDebug> window;

    explicit inspector(const std::function<void(settings::debug_settings&)>& stored = {})
    {
        settings.debug(stored ? stored : [](settings::debug_settings&) {});
        window = std::make_unique<VEventsDebug>(nullptr, settings.manager.get(), db::events::manager::instance());
        window->show();
    }
    template <class T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QTableView* table() const { return child<QTableView>("table"); }
    QAbstractItemModel* rows() const { return table()->model(); }
    QString cell(int row, int column) const { return rows()->index(row, column).data().toString(); }
    QString counter() const { return child<QLabel>("counter")->text(); }
};

} // namespace

class events_debug_test : public QObject
{
    Q_OBJECT

private slots:
    // Capture off keeps connection rows only; the kind filter and the counter
    // follow; clearing empties both.
    void capture_and_filter()
    {
        inspector f([](settings::debug_settings& d) { d.windows.events.useful_only = false; });
        QCOMPARE(f.child<QCheckBox>("enable")->isChecked(), false);
        QMap<unsigned long long, QJsonObject> fetched{{1, QJsonObject{{"ID", 1}}}};
        f.window->addSortedEvents(5, &fetched);
        f.window->sse_event("srv", stream_event("a", "b", false));
        f.window->sse_connection("srv", true);
        QCOMPARE(f.rows()->rowCount(), 1);
        QCOMPARE(f.cell(0, 0), QStringLiteral("Con"));

        f.child<QCheckBox>("enable")->setChecked(true);
        f.window->addSortedEvents(5, &fetched);
        f.window->sse_event("srv", stream_event("a", "b", false));
        f.window->sse_event("srv", stream_event("c", "d", false));
        QCOMPARE(f.rows()->rowCount(), 4);
        QCOMPARE(f.cell(1, 0), QStringLiteral("Event"));
        QCOMPARE(f.cell(2, 0), QStringLiteral("SSE"));
        QCOMPARE(f.cell(2, 1), QStringLiteral("02.01.2026 03:04:05"));
        f.child<QComboBox>("type")->setCurrentIndex(3);
        QCOMPARE(f.rows()->rowCount(), 2);
        QCOMPARE(f.counter(), QStringLiteral("2"));
        f.child<QPushButton>("clear_btn")->click();
        QCOMPARE(f.rows()->rowCount(), 0);
        QCOMPARE(f.counter(), QStringLiteral("0"));
    }

    // Rows taller than 32 px are rich, with a narrower date column; a stored
    // height off the step or out of range, or a filter beyond the kinds, is left.
    void sizes_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("shown_height");
        QTest::addColumn<int>("shown_filter");
        QTest::newRow("32") << 32 << 0 << 32 << 0;
        QTest::newRow("48") << 48 << 2 << 48 << 2;
        QTest::newRow("100") << 100 << 1 << 96 << 1;
        QTest::newRow("200") << 200 << 0 << 96 << 0;
        QTest::newRow("filter 4") << 96 << 4 << 96 << 0;
    }

    void sizes()
    {
        QFETCH(int, height);
        QFETCH(int, filter);
        QFETCH(int, shown_height);
        QFETCH(int, shown_filter);
        inspector f([&](settings::debug_settings& d) {
            d.windows.events.height = height;
            d.windows.events.filter = filter;
        });
        QCOMPARE(f.child<QSpinBox>("icon_size")->value(), shown_height);
        QCOMPARE(f.child<QComboBox>("type")->currentIndex(), shown_filter);
        QCOMPARE(f.table()->columnWidth(1), shown_height < 48 ? 144 : 96);
        QCOMPARE(f.table()->columnWidth(2), shown_height);
        f.window->sse_connection("srv", false);
        f.child<QComboBox>("type")->setCurrentIndex(0);
        const QString data = f.cell(0, 3);
        QCOMPARE(f.rows()->index(0, 3).data(Qt::UserRole + 1).toBool(), shown_height > 32);
        QCOMPARE(data, shown_height > 32 ? QStringLiteral("<span style='color: red;'>Disconnected</span>")
                                         : QStringLiteral("Disconnected"));
    }

    // The useful-only box drops unknown subjects, silently; a picture plays the
    // sound once when sound is on; a narrow table keeps 225 and 75 for the text.
    void useful_sound_and_widths()
    {
        sound_counter sounds;
        inspector f([](settings::debug_settings& d) {
            d.windows.events.enabled = true;
            d.windows.events.sound = true;
        });
        QVERIFY(f.child<QCheckBox>("only_useful")->isChecked());
        f.window->sse_event("srv", stream_event("a", "b", true));
        QCOMPARE(f.rows()->rowCount(), 0);
        QCOMPARE(sounds.played, 0);
        f.child<QCheckBox>("only_useful")->setChecked(false);
        f.window->sse_event("srv", stream_event("a", "b", true));
        f.window->sse_event("srv", stream_event("a", "b", false));
        QCOMPARE(f.rows()->rowCount(), 2);
        QCOMPARE(sounds.played, 1);
        QVERIFY(!f.rows()->index(0, 2).data(Qt::DecorationRole).value<QPixmap>().isNull());

        f.table()->setMaximumWidth(200);
        f.window->resize(f.window->width() + 1, f.window->height());
        QTRY_COMPARE_WITH_TIMEOUT(f.table()->columnWidth(3), 225, testsupport::event_deadline_ms);
        QCOMPARE(f.table()->columnWidth(4), 75);
    }

    // Counter and indicator start empty; the indicator follows the connection.
    void indicator()
    {
        inspector f;
        auto* status = f.child<QLabel>("sse_status");
        QVERIFY(f.counter().isEmpty());
        QVERIFY(status->toolTip().isEmpty());
        QVERIFY(!status->property("online").isValid());
        f.window->sse_connection("srv", true);
        QCOMPARE(status->toolTip(), QStringLiteral("Сервер событий подключен"));
        QCOMPARE(status->property("online").toBool(), true);
        f.window->sse_connection("srv", false);
        QCOMPARE(status->toolTip(), QStringLiteral("Подключение к серверу событий не установлено"));
        QCOMPARE(status->property("online").toBool(), false);
        QCOMPARE(f.counter(), QStringLiteral("2"));
    }

    // Options are kept for the next show, unless the debug settings are read-only.
    void options_kept_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable") << true;
        QTest::newRow("read-only") << false;
    }

    void options_kept()
    {
        QFETCH(bool, writable);
        inspector f;
        if (!writable)
            f.settings.debug([](settings::debug_settings& d) { d.windows.events.read_only_flag = true; });
        f.child<QSpinBox>("icon_size")->setValue(64);
        f.child<QCheckBox>("sound")->setChecked(true);
        const auto stored = f.settings.manager->debug_settings().windows.events;
        QCOMPARE(stored.height, writable ? 64 : 96);
        QCOMPARE(stored.sound, writable);
    }

    // Server texts show as typed: markup is not rendered and a "%5" stays in place.
    void server_texts_as_typed_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << 32 << "srv:3 42 7 (%5) <b>x</b>";
        QTest::newRow("rich") << 96
                              << "<span style='color: white;'>Камера <span style='font-weight: bold;'>srv:3</span>, "
                                 "событие <span style='font-family: monospace;'>42</span>:<br>7 (%5) "
                                 "&lt;b&gt;x&lt;/b&gt;</span>";
    }

    void server_texts_as_typed()
    {
        QFETCH(int, size);
        QFETCH(QString, expected);
        VEventsDebugModel model;
        model.set_icon_size(size);
        auto event = stream_event("<b>x</b>", "%5", false);
        const QString camera = event->camera.to_string(false);
        model.append(std::make_shared<VEventsDebugModel::record_sse>("srv", event));
        QCOMPARE(model.index(0, 3).data().toString(), QString(expected).replace("srv:3", camera));

        const QJsonObject json{{"Name", "<i>y</i>"}};
        model.append(std::make_shared<VEventsDebugModel::record_event>(1, json));
        const QString typed = QStringLiteral("{\"Name\":\"<i>y</i>\"}");
        QCOMPARE(model.index(1, 3).data().toString(),
                 size > 32 ? QStringLiteral("<span style='color: white;'>%1</span>").arg(typed.toHtmlEscaped()) : typed);
    }

    // The oldest rows go beyond the bound, in one removal.
    void bounded()
    {
        VEventsDebugModel model;
        model.append(std::make_shared<VEventsDebugModel::record_event>(1, QJsonObject()));
        for (int i = 1; i < VEventsDebugModel::max_rows; ++i)
            model.append(std::make_shared<VEventsDebugModel::record_connection>(QString::number(i), true));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.append(std::make_shared<VEventsDebugModel::record_connection>("last", false));
        QCOMPARE(model.rowCount(), 10000);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Con"));
        QCOMPARE(model.index(9999, 3).data().toString(), QStringLiteral("<span style='color: red;'>Disconnected</span>"));
    }
};

VELUNAR_TEST(events_debug_test)
#include "test_events_debug.moc"
