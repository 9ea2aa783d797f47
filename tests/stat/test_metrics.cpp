#include "core/logs/record.h"
#include "stat/metrics.h"
#include "settings/manager.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The folders of one installation's settings files.
class installation
{
public:
    installation()
    {
        QDir().mkpath(dir.file(QStringLiteral("app")));
        QDir().mkpath(dir.file(QStringLiteral("legacy")));
    }

    // A manager that has loaded the files, as at start-up.
    std::unique_ptr<settings::manager> start() const
    {
        settings::manager::locations where;
        where.app_dir = dir.file(QStringLiteral("app"));
        where.config_dir = dir.file(QStringLiteral("config"));
        where.config_dirs = QStringList{where.config_dir};
        auto m = std::make_unique<settings::manager>(where);
        if (!m->load(settings::load_callbacks()))
            return nullptr;
        return m;
    }

    void set_metrics(bool enabled) const
    {
        const QJsonObject debug{{QStringLiteral("metrics"), QJsonObject{{QStringLiteral("enabled"), enabled}}}};
        dir.write(QStringLiteral("app/velunar.debug.json"), QJsonDocument(debug).toJson());
    }

    void write_app_file(const QByteArray& bytes) const { dir.write(QStringLiteral("app/velunar.app.json"), bytes); }
    QByteArray app_bytes() const
    {
        QFile file(dir.file(QStringLiteral("app/velunar.app.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString user_file() const { return dir.file(QStringLiteral("config/velunar.user.json")); }
    QByteArray user_bytes() const
    {
        QFile file(user_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonValue stored_identity() const
    {
        return QJsonDocument::fromJson(user_bytes()).object().value(QStringLiteral("identity"));
    }
    QString legacy_dir() const { return dir.file(QStringLiteral("legacy")); }

private:
    testsupport::temp_dir dir;
};

// "level|function|text" of the Metrics records after the id.
QStringList metrics_records(qint64 since)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::metrics))
        out << QStringLiteral("%1|%2|%3").arg(logs::level_name(r.level), r.function, r.lines.join('\n'));
    return out;
}

const QRegularExpression uuid_text(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));

} // namespace

class metrics_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every test has its own folders, with an empty legacy settings store: nothing is
    // imported.
    void init()
    {
        installed = std::make_unique<installation>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, installed->legacy_dir());
    }

    void identity_created_once_then_read()
    {
        const installation& place = *installed;
        qint64 since = testsupport::last_journal_id();
        auto settings = place.start();
        QVERIFY(settings);
        QString identity;
        {
            utils::stat::metrics first(settings.get());
            QVERIFY(first.created());
            identity = first.instance_identity();
        }
        QVERIFY2(uuid_text.match(identity).hasMatch(), qPrintable(identity));
        QCOMPARE(metrics_records(since), QStringList{QStringLiteral("debug|metrics|Instance identity created: \"%1\"").arg(identity)});
        QCOMPARE(place.stored_identity().toString(), identity);

        // The next start reads it back.
        since = testsupport::last_journal_id();
        const QByteArray stored = place.user_bytes();
        settings = place.start();
        utils::stat::metrics next(settings.get());
        QVERIFY(!next.created());
        QCOMPARE(next.instance_identity(), identity);
        QCOMPARE(metrics_records(since), QStringList{QStringLiteral("debug|metrics|Instance identity: \"%1\"").arg(identity)});
        QCOMPARE(place.user_bytes(), stored);
    }

    // The first start over an application file that was not taken (here one without
    // "version") creates the identity without touching that file.
    void identity_leaves_an_unread_application_file_alone()
    {
        const installation& place = *installed;
        const QByteArray app_bytes = R"({"app_name": "Own", "app_server": "video.example"})";
        place.write_app_file(app_bytes);
        auto settings = place.start();
        QVERIFY(settings);
        utils::stat::metrics first(settings.get());
        QVERIFY(first.created());
        QCOMPARE(place.stored_identity().toString(), first.instance_identity());
        QCOMPARE(place.app_bytes(), app_bytes);
    }

    // Switched off, metrics neither create nor read the identity; a stored one is
    // kept for when they are switched on again.
    void disabled_metrics_keep_away()
    {
        const installation& place = *installed;
        place.set_metrics(false);
        qint64 since = testsupport::last_journal_id();
        auto settings = place.start();
        {
            utils::stat::metrics off(settings.get());
            QVERIFY(!off.is_enabled());
            QVERIFY(off.instance_identity().isEmpty());
        }
        QCOMPARE(metrics_records(since), QStringList{QStringLiteral("debug|metrics|Metrics disabled by debug settings")});
        QCOMPARE(place.stored_identity().toString(), QString());

        place.set_metrics(true);
        settings = place.start();
        const QString identity = utils::stat::metrics(settings.get()).instance_identity();
        QVERIFY(!identity.isEmpty());

        place.set_metrics(false);
        since = testsupport::last_journal_id();
        settings = place.start();
        utils::stat::metrics(settings.get());
        QCOMPARE(metrics_records(since), QStringList{QStringLiteral("debug|metrics|Metrics disabled by debug settings")});
        QCOMPARE(place.stored_identity().toString(), identity);

        place.set_metrics(true);
        settings = place.start();
        QCOMPARE(utils::stat::metrics(settings.get()).instance_identity(), identity);
    }

    // A user file that cannot take the identity (here a newer client wrote it after
    // loading) gets none, and no identity is held for this run alone.
    void no_identity_without_a_writable_user_file()
    {
        const installation& place = *installed;
        auto settings = place.start();
        QVERIFY(settings);
        const QByteArray newer = R"({"version": 4, "accounts": []})";
        QFile file(place.user_file());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(newer);
        file.close();

        const qint64 since = testsupport::last_journal_id();
        utils::stat::metrics m(settings.get());
        QVERIFY(!m.created());
        QVERIFY(m.instance_identity().isEmpty());
        QVERIFY(settings->instance_id().isEmpty());
        QCOMPARE(place.user_bytes(), newer);
        QCOMPARE(metrics_records(since),
                 QStringList{QStringLiteral("warning|metrics|Instance identity not created: the user settings file cannot be written")});
    }

private:
    std::unique_ptr<installation> installed;
};

VELUNAR_TEST(metrics_test)
#include "test_metrics.moc"
