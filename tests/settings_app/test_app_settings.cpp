#include "core/utils/constants.h"
#include "settings/app_settings.h"
#include "support/json_paths.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using settings::app_settings;

namespace {

using flat_map = testsupport::json_leaves;
using testsupport::flatten;
using testsupport::mistyped;
using testsupport::with_value;

// The keys of the file with their default values, nested objects by path.
flat_map default_keys()
{
    return {
        {"app_logo", ""},
        {"app_name", ""},
        {"app_server", ""},
        {"camera_inactivity_reconnect_timeout", 10},
        {"frame_index_freq", 1},
        {"local_registrator", false},
        {"login_close_hidden", false},
        {"login_password_reset_hidden", false},
        {"login_server_hidden", false},
        {"monitoring_hidden", false},
        {"open_input_timeout", 25},
        {"use_system_title_bar", false},
        {"version", 3},
        {"branding/about/additional_info", ""},
        {"branding/about/app_version", true},
        {"branding/about/report", true},
        {"branding/about/user_manual", true},
        {"branding/about/manual_host", ""},
        {"branding/custom_rules_file", ""},
        {"features/maps", true},
        {"features/videowall", true},
        {"settings/ignore_ssl_errors", false},
        {"settings/intercom_service_url", ""},
        {"settings/password_key", QString::fromLatin1(utils::password_key)},
        {"settings/rtsp_streams", false},
        {"settings/screen_record_plain_credentials", false},
        {"settings/sse/ignore_ssl_errors", false},
        {"settings/sse/tcp_keep_alive/check_interval_s", 10},
        {"settings/sse/tcp_keep_alive/enabled", true},
        {"settings/sse/tcp_keep_alive/max_failed", 2},
        {"settings/sse/tcp_keep_alive/start_after_s", 5},
        {"updates/enabled", true},
        {"updates/recheck_interval_hours", 6},
        {"updates/timeout_ms", 5000},
        {"updates/url", "https://update.velunar.ru/desktop/check"},
    };
}

// Every field away from its default.
app_settings changed_record()
{
    app_settings r;
    r.app_logo = "logo.png";
    r.app_name = "Охрана";
    r.app_server = "127.0.0.1:8080";
    r.camera_inactivity_reconnect_timeout = 20;
    r.frame_index_freq = 3;
    r.login_close_hidden = true;
    r.local_registrator = true;
    r.login_server_hidden = true;
    r.login_password_reset_hidden = true;
    r.monitoring_hidden = true;
    r.open_input_timeout = 40;
    r.use_system_title_bar = true;
    r.branding.about.additional_info = "Служба поддержки";
    r.branding.about.app_version = false;
    r.branding.about.report = false;
    r.branding.about.user_manual = false;
    r.branding.about.manual_host = "https://docs.example";
    r.branding.custom_rules_file = "custom.qss";
    r.features.maps = false;
    r.features.videowall = false;
    r.settings.rtsp_streams = true;
    r.settings.screen_record_plain_credentials = true;
    r.settings.ignore_ssl_errors = true;
    r.settings.intercom_service_url = "https://127.0.0.1:9/";
    r.settings.password_key = "Ab3De6Gh";
    r.settings.sse.ignore_ssl_errors = true;
    r.settings.sse.tcp_keep_alive.enabled = false;
    r.settings.sse.tcp_keep_alive.start_after_s = 11;
    r.settings.sse.tcp_keep_alive.check_interval_s = 12;
    r.settings.sse.tcp_keep_alive.max_failed = -13;
    r.updates.enabled = false;
    r.updates.recheck_interval_hours = 24;
    r.updates.timeout_ms = 750;
    r.updates.url = "http://127.0.0.1:1/check";
    return r;
}

const QStringList int64_paths{
    "settings/sse/tcp_keep_alive/check_interval_s", "settings/sse/tcp_keep_alive/max_failed",
    "settings/sse/tcp_keep_alive/start_after_s",    "updates/recheck_interval_hours",
    "updates/timeout_ms",
};

qint64& int64_field(app_settings& r, const QString& path)
{
    auto& keep_alive = r.settings.sse.tcp_keep_alive;
    if (path.endsWith("check_interval_s"))
        return keep_alive.check_interval_s;
    if (path.endsWith("max_failed"))
        return keep_alive.max_failed;
    if (path.endsWith("start_after_s"))
        return keep_alive.start_after_s;
    if (path.endsWith("recheck_interval_hours"))
        return r.updates.recheck_interval_hours;
    return r.updates.timeout_ms;
}

} // namespace

class app_settings_test : public QObject
{
    Q_OBJECT

private slots:
    void default_record_writes_exactly_the_file_keys()
    {
        const flat_map written = flatten(app_settings().write());
        const flat_map expected = default_keys();
        const QStringList missing = QSet<QString>(expected.keyBegin(), expected.keyEnd())
                                        .subtract(QSet<QString>(written.keyBegin(), written.keyEnd()))
                                        .values();
        const QStringList extra = QSet<QString>(written.keyBegin(), written.keyEnd())
                                      .subtract(QSet<QString>(expected.keyBegin(), expected.keyEnd()))
                                      .values();
        QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(", ")));
        QVERIFY2(extra.isEmpty(), qPrintable("extra: " + extra.join(", ")));
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(written.value(it.key()) == it.value(), qPrintable(it.key()));
        // Integers are written as whole JSON numbers.
        const QByteArray text = QJsonDocument(app_settings().write()).toJson(QJsonDocument::Compact);
        QVERIFY(text.contains("\"version\":3,") || text.endsWith("\"version\":3}"));
        QVERIFY(text.contains("\"timeout_ms\":5000,"));
    }

    void written_records_read_back_equal()
    {
        const app_settings changed = changed_record();
        app_settings back;
        back.read(changed.write());
        QVERIFY(back == changed);
        QCOMPARE(back.write(), changed.write());

        // Reading the defaults over a changed record restores every field.
        back.read(app_settings().write());
        QVERIFY(back == app_settings());
        QCOMPARE(back.write(), app_settings().write());
    }

    void equality_sees_every_field()
    {
        const flat_map changed = flatten(changed_record().write());
        const QJsonObject defaults = app_settings().write();
        for (auto it = changed.begin(); it != changed.end(); ++it) {
            if (it.key() == "version")
                continue;
            app_settings r;
            r.read(with_value(defaults, it.key(), it.value()));
            QVERIFY2(r != app_settings(), qPrintable(it.key()));
        }
    }

    void sixty_four_bit_fields_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        for (const QString& path : int64_paths) {
            const QByteArray name = path.section('/', -1).toUtf8();
            QTest::newRow(QByteArray(name + " 7").constData()) << path << QJsonValue(7) << qint64(7);
            QTest::newRow(QByteArray(name + " -1").constData()) << path << QJsonValue(-1) << qint64(-1);
        }
        const QString start = "settings/sse/tcp_keep_alive/start_after_s";
        QTest::newRow("fraction keeps") << start << QJsonValue(2.5) << qint64(5);
        QTest::newRow("text keeps") << start << QJsonValue("7") << qint64(5);
        QTest::newRow("null keeps") << start << QJsonValue() << qint64(5);
        QTest::newRow("beyond 32 bits keeps") << start << QJsonValue(5e9) << qint64(5);
        QTest::newRow("largest 32-bit") << start << QJsonValue(2147483647) << qint64(2147483647);
        QTest::newRow("smallest 32-bit") << start << QJsonValue(-2147483648.0) << qint64(-2147483648LL);
    }
    void sixty_four_bit_fields()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        app_settings r;
        r.read(with_value({}, path, value));
        QCOMPARE(int64_field(r, path), expected);
    }

    void sixty_four_bit_fields_store_their_low_half()
    {
        for (const QString& path : int64_paths) {
            app_settings r;
            int64_field(r, path) = (qint64(1) << 32) + 7;
            QCOMPARE(flatten(r.write()).value(path), QJsonValue(7));
            int64_field(r, path) = 0xFFFFFFFFLL;
            QCOMPARE(flatten(r.write()).value(path), QJsonValue(-1));
            app_settings back;
            back.read(r.write());
            QVERIFY2(int64_field(back, path) == -1, qPrintable(path));
        }
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("input"); // JSON with ' for "
        QTest::addColumn<QJsonObject>("changes"); // paths that differ from the defaults after reading

        QTest::newRow("empty") << QByteArray("{}") << QJsonObject();
        QTest::newRow("version is not read") << QByteArray("{'version': 9}") << QJsonObject();
        QTest::newRow("root scalars")
            << QByteArray("{'open_input_timeout': 30, 'monitoring_hidden': true, 'app_server': '127.0.0.1:80'}")
            << QJsonObject{{"open_input_timeout", 30}, {"monitoring_hidden", true}, {"app_server", "127.0.0.1:80"}};
        QTest::newRow("sse not an object, rtsp_streams still read")
            << QByteArray("{'settings': {'sse': 1, 'rtsp_streams': true}}")
            << QJsonObject{{"settings/rtsp_streams", true}};
        QTest::newRow("keep-alive not an object, sse flag still read")
            << QByteArray("{'settings': {'sse': {'tcp_keep_alive': [5], 'ignore_ssl_errors': true}}}")
            << QJsonObject{{"settings/sse/ignore_ssl_errors", true}};
        QTest::newRow("keep-alive read")
            << QByteArray("{'settings': {'sse': {'tcp_keep_alive': {'enabled': false, 'max_failed': 4}}}}")
            << QJsonObject{{"settings/sse/tcp_keep_alive/enabled", false},
                           {"settings/sse/tcp_keep_alive/max_failed", 4}};
        QTest::newRow("the two certificate flags are separate")
            << QByteArray("{'settings': {'ignore_ssl_errors': true}}")
            << QJsonObject{{"settings/ignore_ssl_errors", true}};
        QTest::newRow("maps as text keeps maps on")
            << QByteArray("{'features': {'maps': 'no', 'videowall': false}}")
            << QJsonObject{{"features/videowall", false}};
        QTest::newRow("about not an object, custom rules still read")
            << QByteArray("{'branding': {'about': null, 'custom_rules_file': 'a.qss'}}")
            << QJsonObject{{"branding/custom_rules_file", "a.qss"}};
        QTest::newRow("about read")
            << QByteArray("{'branding': {'about': {'report': false, 'additional_info': 'x'}}}")
            << QJsonObject{{"branding/about/report", false}, {"branding/about/additional_info", "x"}};
        QTest::newRow("updates read")
            << QByteArray("{'updates': {'url': 'http://127.0.0.1:9/u', 'timeout_ms': 100}}")
            << QJsonObject{{"updates/url", "http://127.0.0.1:9/u"}, {"updates/timeout_ms", 100}};
        QTest::newRow("whole numbers out of 32-bit range")
            << QByteArray("{'open_input_timeout': 3e10, 'camera_inactivity_reconnect_timeout': -3e10}")
            << QJsonObject();
        QTest::newRow("frame divisor read") << QByteArray("{'frame_index_freq': 4}")
                                            << QJsonObject{{"frame_index_freq", 4}};
        QTest::newRow("frame divisor 0 means every frame") << QByteArray("{'frame_index_freq': 0}")
                                                           << QJsonObject();
        QTest::newRow("negative frame divisor") << QByteArray("{'frame_index_freq': -4}") << QJsonObject();
        QTest::newRow("password key read") << QByteArray("{'settings': {'password_key': 'Zz9Yy8Xx'}}")
                                           << QJsonObject{{"settings/password_key", "Zz9Yy8Xx"}};
        QTest::newRow("empty password key is refused") << QByteArray("{'settings': {'password_key': ''}}")
                                                       << QJsonObject();
    }
    void reading()
    {
        QFETCH(QByteArray, input);
        QFETCH(QJsonObject, changes);
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(QByteArray(input).replace('\'', '"'), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);

        app_settings r;
        r.read(object);
        flat_map expected = default_keys();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
            expected.insert(it.key(), it.value());
        }
        QCOMPARE(flatten(r.write()), expected);
    }

    void mistyped_members_keep_the_current_values()
    {
        const app_settings changed = changed_record();

        // Every key of every object present, each with a value of another type.
        QJsonObject object;
        const flat_map defaults = default_keys();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            object = with_value(object, it.key(), mistyped(it.value()));
        app_settings r = changed;
        r.read(object);
        QVERIFY(r == changed);

        // Sections whose member is not an object are skipped whole.
        const QStringList sections{"branding", "branding/about",
                                   "features", "settings",
                                   "settings/sse", "settings/sse/tcp_keep_alive",
                                   "updates"};
        const QJsonObject full = app_settings().write();
        const flat_map kept = flatten(changed.write());
        for (const QString& section : sections) {
            for (const QJsonValue& value : {QJsonValue(1), QJsonValue(QJsonArray{}), QJsonValue("x"), QJsonValue()}) {
                app_settings s = changed;
                s.read(with_value(full, section, value));
                const flat_map written = flatten(s.write());
                for (auto it = written.begin(); it != written.end(); ++it) {
                    const bool inside = it.key().startsWith(section + '/');
                    const QJsonValue want = inside ? kept.value(it.key()) : defaults.value(it.key());
                    QVERIFY2(it.value() == want, qPrintable(section + ": " + it.key()));
                }
            }
        }
    }

    void no_keys_and_no_differences()
    {
        const app_settings a;
        const app_settings b = changed_record();
        QVERIFY(a != b);
        QVERIFY(b.diff(a, QString()).isEmpty());
        QVERIFY(b.diff(a, "app").isEmpty());
        QVERIFY(b.settings.sse.tcp_keep_alive.diff(a.settings.sse.tcp_keep_alive, QString()).isEmpty());
        const QList<const settings::serializable*> records{
            &a,          &a.branding, &a.branding.about,           &a.features, &a.settings,
            &a.settings.sse, &a.settings.sse.tcp_keep_alive, &a.updates};
        for (const settings::serializable* record : records)
            QVERIFY(record->key().isEmpty());
    }

    void password_key_default_is_the_built_in_key()
    {
        const app_settings a;
        QCOMPARE(a.settings.password_key.toLatin1(), utils::password_key);
        QCOMPARE(a.settings.password_key.size(), 8);
    }
};

VELUNAR_TEST(app_settings_test)
#include "test_app_settings.moc"
