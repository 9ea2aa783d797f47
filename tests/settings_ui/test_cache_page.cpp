// The cache page over the process-wide event manager and preview cache: its form,
// what it loads and saves, what Save hands the caches, and its clear buttons. The
// event cache is filled over the test server's event stream.
#include "pages_fixture.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "db/events/manager.h"
#include "db/preview_cache.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/user_settings.h"
#include "settings_ui/VCacheControl.h"
#include "settings_ui/pages/VSettingsPageCache.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QPixmap>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

using settings::pages::VSettingsPageCache;

namespace {

const QString& op_password = pagestest::odd_password;
using pagestest::control;

QByteArray event_text(quint64 id)
{
    return QJsonDocument(QJsonObject{{"ID", double(id)}, {"CameraID", 1}, {"EventSubjectID", 121}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class cache_page_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    static db::events::manager* events() { return db::events::manager::instance(); }
    static db::cache::preview* previews() { return db::cache::preview::instance(); }

    // Pushes events over the main server's stream until the event cache holds them.
    bool fill_event_cache(int n)
    {
        static quint64 next_id = 1;
        const qint64 start = events()->count();
        for (int i = 0; i < n; ++i) {
            if (server.events_push("data: " + event_text(next_id++) + "\n\n") != 1)
                return false;
        }
        return QTest::qWaitFor([&] { return events()->count() == start + n; }, 20000);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        // The main server's event stream is the test server itself.
        const QJsonObject user_settings{{"EventSourceAddress", QString(QStringLiteral("http://") + server.host_port())},
                                        {"IsGuardUser", 0}};
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/GetUserSettings"))
                                    .body(QJsonDocument(user_settings).toJson(QJsonDocument::Compact))));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), op_password, error, {},
                                              {}, 5000),
                 qPrintable(error));
        events()->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(server.events_open() >= 1, 20000);
    }

    void cleanupTestCase() { db::servers::instance()->remove(QString()); }

    void form()
    {
        VSettingsPageCache page;
        auto* images = control<VCacheControl>(page, QStringLiteral("camera_image"));
        auto* cached_events = control<VCacheControl>(page, QStringLiteral("events"));
        QCOMPARE(images->accessibleName(), QStringLiteral("Кэш изображений камер"));
        QCOMPARE(cached_events->accessibleName(), QStringLiteral("Кэш событий"));
        QCOMPARE(control<QCheckBox>(*images, QStringLiteral("enabled"))->text(),
                 QStringLiteral("Кэширование изображений камер"));
        QCOMPARE(control<QCheckBox>(*cached_events, QStringLiteral("enabled"))->text(),
                 QStringLiteral("Кэширование событий"));
        page.show();
        QVERIFY(!control<QSpinBox>(*images, QStringLiteral("max_count"))->isVisible());
        QVERIFY(control<QCheckBox>(*images, QStringLiteral("max_lifecycle_e"))->property("single_value").toBool());
        auto* image_lifetime = control<QSpinBox>(*images, QStringLiteral("max_lifecycle"));
        QCOMPARE(image_lifetime->minimum(), 1);
        QCOMPARE(image_lifetime->maximum(), 10);
        auto* event_count = control<QSpinBox>(*cached_events, QStringLiteral("max_count"));
        auto* event_lifetime = control<QSpinBox>(*cached_events, QStringLiteral("max_lifecycle"));
        QVERIFY(event_count->isVisible() && event_lifetime->isVisible());
        QCOMPARE(event_count->minimum(), 1);
        QCOMPARE(event_count->maximum(), 1000);
        QCOMPARE(event_lifetime->minimum(), 1);
        QCOMPARE(event_lifetime->maximum(), 120);
    }

    void defaults_round_trip()
    {
        VSettingsPageCache page;
        const settings::user_settings defaults;
        page.load(defaults);
        auto* cached_events = control<VCacheControl>(page, QStringLiteral("events"));
        QVERIFY(cached_events->is_cache_enabled());
        QVERIFY(control<QCheckBox>(*cached_events, QStringLiteral("max_count_e"))->isChecked());
        QCOMPARE(control<QSpinBox>(*cached_events, QStringLiteral("max_count"))->value(), 300);
        QVERIFY(!control<QCheckBox>(*cached_events, QStringLiteral("max_lifecycle_e"))->isChecked());
        auto* images = control<VCacheControl>(page, QStringLiteral("camera_image"));
        QVERIFY(images->is_cache_enabled());
        QCOMPARE(control<QSpinBox>(*images, QStringLiteral("max_lifecycle"))->value(), 5);

        settings::user_settings saved;
        saved.cache.events.count = 1;
        saved.cache.events.lifetime = 9;
        saved.cache.image.lifetime = 9;
        saved.cache.image.enabled = false;
        page.save(saved);
        QCOMPARE(saved.cache.write(), defaults.cache.write());
        QCOMPARE(saved.cache.events.lifetime, qint64(0));
    }

    void image_lifetime_clamped_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("saved");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("20") << 20 << 10;
        QTest::newRow("7") << 7 << 7;
    }

    void image_lifetime_clamped()
    {
        QFETCH(int, stored);
        QFETCH(int, saved);
        VSettingsPageCache page;
        settings::user_settings user;
        user.cache.image.lifetime = stored;
        page.load(user);
        QCOMPARE(control<QSpinBox>(*control<VCacheControl>(page, QStringLiteral("camera_image")),
                                 QStringLiteral("max_lifecycle"))
                     ->value(),
                 saved);
        page.save(user);
        QCOMPARE(user.cache.image.lifetime, qint64(saved));
    }

    // Save hands the caches the saved limits, accepted without a warning; the event
    // cache switched off is emptied.
    void apply_to_the_caches()
    {
        QVERIFY(fill_event_cache(2));
        const qint64 mark = testsupport::journal_mark();
        VSettingsPageCache page;
        settings::user_settings user;
        user.cache.events.count = 40;
        user.cache.events.lifetime = 90;
        user.cache.image.lifetime = 3;
        page.load(user);
        settings::user_settings saved;
        page.save(saved);
        page.apply(saved);
        QCOMPARE(events()->get_max_count(), qint64(40));
        QCOMPARE(events()->get_max_lifecycle(), std::chrono::system_clock::duration(std::chrono::minutes(90)));
        QVERIFY(events()->is_enabled());
        QVERIFY(events()->count() >= 2);
        QCOMPARE(previews()->get_max_lifecycle(), std::chrono::system_clock::duration(std::chrono::minutes(3)));
        QVERIFY(previews()->is_enabled());

        // Both limits off, then the event cache off.
        control<QCheckBox>(*control<VCacheControl>(page, QStringLiteral("events")), QStringLiteral("max_lifecycle_e"))
            ->click();
        page.save(saved);
        page.apply(saved);
        QCOMPARE(saved.cache.events.lifetime, qint64(0));
        QCOMPARE(events()->get_max_lifecycle(), std::chrono::system_clock::duration(0));
        control<QCheckBox>(*control<VCacheControl>(page, QStringLiteral("events")), QStringLiteral("enabled"))->click();
        page.save(saved);
        QVERIFY(!saved.cache.events.enabled);
        page.apply(saved);
        QVERIFY(!events()->is_enabled());
        QCOMPARE(events()->count(), qint64(0));
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::events))
            QVERIFY2(!r.lines.join(QLatin1Char(' ')).contains(QStringLiteral("Invalid")), qPrintable(r.lines.join(' ')));

        settings::user_settings defaults;
        page.apply(defaults);
        QVERIFY(events()->is_enabled());
    }

    // "Очистить" empties its cache at once, whatever the window does next.
    void clear_buttons()
    {
        VSettingsPageCache page;
        page.load(settings::user_settings());
        QVERIFY(fill_event_cache(3));
        previews()->insert(common::camera::ident(QString(), 1), QPixmap(8, 8));
        previews()->insert(common::camera::ident(QString(), 2), QPixmap(8, 8));
        QCOMPARE(previews()->count(), qint64(2));
        control<QPushButton>(*control<VCacheControl>(page, QStringLiteral("camera_image")), QStringLiteral("clear_btn"))
            ->click();
        QCOMPARE(previews()->count(), qint64(0));
        QVERIFY(events()->count() >= 3);
        control<QPushButton>(*control<VCacheControl>(page, QStringLiteral("events")), QStringLiteral("clear_btn"))->click();
        QCOMPARE(events()->count(), qint64(0));
        QCOMPARE(control<QLabel>(*control<VCacheControl>(page, QStringLiteral("events")), QStringLiteral("cache_objects"))
                     ->text(),
                 QStringLiteral("0"));
    }
};

VELUNAR_TEST(cache_page_test)
#include "test_cache_page.moc"
