// The camera request forwarder and the main server's facts, reached through the
// server registry with real servers signed in.
#include "api/api_fixture.h"

#include "db/caller/caller.h"
#include "db/caller/defaults.h"
#include "db/server.h"
#include "db/servers.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

namespace {

constexpr int fixture_offset = 18000;

bool copy_fixture(const testsupport::temp_dir& dir, const QString& name)
{
    QFile file(QStringLiteral(VELUNAR_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) && dir.write(name, file.readAll());
}

// Takes every server out of the registry.
void empty_registry()
{
    for (db::server* s : db::servers::instance()->list())
        db::servers::instance()->remove(s->ident());
}

// Signs in to the server and keeps it in the registry; false when that fails.
bool add_server(testsupport::test_server& server, const QString& login, const QString& password,
                QString* ident = nullptr)
{
    QString error;
    db::servers* registry = db::servers::instance();
    if (!registry->add(QString(), server.address(), login, password, error, {}, {}, 5000)) {
        qWarning() << "add failed:" << error;
        return false;
    }
    db::server* added = registry->list().last();
    added->api()->getCurrentTime(); // the server's offset, for "TZ" and the defaults
    if (ident)
        *ident = added->ident();
    return true;
}

// A camera cell as far as archive pictures go: its request goes to the forwarder,
// the forwarder's pictures come back, both queued.
class picture_cell : public QObject
{
    Q_OBJECT

public:
    picture_cell()
    {
        connect(this, &picture_cell::needCameraArchiveImage, api::caller::instance(),
                &api::caller::getCameraArchiveImage, Qt::QueuedConnection);
        connect(api::caller::instance(), &api::caller::onGetCameraArchiveImage, this, &picture_cell::onCameraArchiveImage,
                Qt::QueuedConnection);
    }

    QList<QPair<common::camera::ident, QByteArray>> pictures;

signals:
    void needCameraArchiveImage(common::camera::ident camera, QDateTime timestamp);

public slots:
    void onCameraArchiveImage(common::camera::ident camera, QByteArray data) { pictures.append({camera, data}); }
};

bool is_jpeg(const QByteArray& data)
{
    return data.startsWith("\xFF\xD8\xFF") && data.endsWith("\xFF\xD9");
}

QList<testsupport::logged_request> requests_to(testsupport::test_server& server, const QString& path)
{
    QList<testsupport::logged_request> out;
    for (const auto& r : server.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

} // namespace

class api_caller_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(copy_fixture(fixture, QStringLiteral("users.json")));
        QVERIFY(copy_fixture(fixture, QStringLiteral("ptz.json")));
        const QJsonArray cameras{QJsonObject{{"CameraID", 2}, {"Name", "Парковка"}, {"PTZ", 1}},
                                 QJsonObject{{"CameraID", 7}, {"Name", "Склад"}, {"PTZ", 0}}};
        QVERIFY(fixture.write(QStringLiteral("cameras.json"), QJsonDocument(cameras).toJson()));
        QVERIFY(fixture.write(QStringLiteral("time.json"),
                              QJsonDocument(QJsonObject{{"TimeOffset", fixture_offset}}).toJson()));
        QVERIFY2(main_server.start(fixture.path()), qPrintable(main_server.error_text()));
        QVERIFY2(other_server.start(fixture.path()), qPrintable(other_server.error_text()));
    }

    void init() { empty_registry(); }

    // The facts of the server signed in first; with none, empty ones (not "://").
    void defaults_data()
    {
        QTest::addColumn<QString>("login"); // empty: no server signed in
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("signed_in");

        QTest::newRow("no server") << QString() << QString() << false << false;
        QTest::newRow("op") << "op" << apitest::op_password << false << true;
        QTest::newRow("admin") << "admin"
                               << "admin-pass" << true << true;
    }

    void defaults()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, admin);
        QFETCH(bool, signed_in);

        if (signed_in) {
            QString ident = QStringLiteral("?");
            QVERIFY(add_server(main_server, login, password, &ident));
            QCOMPARE(ident, QString());
            // A further server does not change the main server's facts.
            QVERIFY(add_server(other_server, QStringLiteral("admin"), QStringLiteral("admin-pass"), &ident));
            QVERIFY(!ident.isEmpty());
        }

        QCOMPARE(api::default_is_account_user_admin(), admin);
        QCOMPARE(api::default_login(), login);
        QCOMPARE(api::default_server_address(true), signed_in ? main_server.base_url().toString() : QString());
        QCOMPARE(api::default_server_address(false), signed_in ? main_server.host_port() : QString());
        QCOMPARE(api::default_time_offset(), signed_in ? fixture_offset : 0);
    }

    // Every connected cell gets the picture of one request.
    void archive_picture_reaches_every_receiver()
    {
        QVERIFY(add_server(main_server, QStringLiteral("op"), apitest::op_password));
        QVERIFY(main_server.clear_requests());
        picture_cell asking;
        picture_cell beside;

        const common::camera::ident camera(QString(), 7);
        QDateTime noon = QDateTime::fromString(QStringLiteral("2024-03-05 12:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        noon.setOffsetFromUtc(fixture_offset);
        emit asking.needCameraArchiveImage(camera, noon);

        QTRY_COMPARE_WITH_TIMEOUT(asking.pictures.size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(beside.pictures.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(asking.pictures.first().first, camera);
        QVERIFY(is_jpeg(asking.pictures.first().second));
        QCOMPARE(beside.pictures.first(), asking.pictures.first());

        const auto sent = requests_to(main_server, QStringLiteral("/api/GetCameraArchiveImage"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("CameraID"), QStringLiteral("7"));
        QCOMPARE(sent.first().value("TS"), QStringLiteral("1709622000"));
        QCOMPARE(sent.first().value("TZ"), QString::number(fixture_offset));
        QCOMPARE(sent.first().value("SessionID"), db::servers::instance()->find("")->api()->getSessionID());
    }

    // A camera of a server taken out of the registry gets neither a picture nor a PTZ
    // answer, and nothing is sent to that server; the main server's cameras still do.
    void removed_server_gets_nothing()
    {
        QVERIFY(add_server(main_server, QStringLiteral("op"), apitest::op_password));
        QString further;
        QVERIFY(add_server(other_server, QStringLiteral("op"), apitest::op_password, &further));
        QVERIFY(!further.isEmpty());
        picture_cell cell;
        int answers = 0;
        QJsonObject ptz_answer;
        int ptz_camera = 0;
        const api::async_cb count_answer = [&](int id, const QJsonObject& reply) {
            ++answers;
            ptz_camera = id;
            ptz_answer = reply;
        };

        // While the server is kept, its cameras are reached.
        emit cell.needCameraArchiveImage(common::camera::ident(further, 7), QDateTime());
        api::caller::instance()->getPTZ(common::camera::ident(further, 2), count_answer);
        QTRY_COMPARE_WITH_TIMEOUT(cell.pictures.size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, testsupport::event_deadline_ms);
        QCOMPARE(ptz_camera, 2);
        QVERIFY(ptz_answer.contains(QStringLiteral("ptz")));

        db::servers::instance()->remove(further);
        QVERIFY(other_server.clear_requests());
        QVERIFY(main_server.clear_requests());
        emit cell.needCameraArchiveImage(common::camera::ident(further, 7), QDateTime());
        api::caller::instance()->getPTZ(common::camera::ident(further, 2), count_answer);
        // The main server's camera after them, queued as a cell calls: once its answers
        // are in, the calls before them have been handled.
        emit cell.needCameraArchiveImage(common::camera::ident(QString(), 7), QDateTime());
        bool main_answered = false;
        const api::async_cb main_answer = [&](int id, const QJsonObject& reply) {
            main_answered = id == 2 && reply.contains(QStringLiteral("ptz"));
        };
        QVERIFY(QMetaObject::invokeMethod(api::caller::instance(), "getPTZ", Qt::QueuedConnection,
                                          Q_ARG(common::camera::ident, common::camera::ident(QString(), 2)),
                                          Q_ARG(api::async_cb, main_answer)));
        QTRY_COMPARE_WITH_TIMEOUT(cell.pictures.size(), 2, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(main_answered, testsupport::event_deadline_ms);

        QCOMPARE(cell.pictures.last().first, common::camera::ident(QString(), 7));
        QVERIFY(is_jpeg(cell.pictures.last().second));
        QCOMPARE(answers, 1);
        QCOMPARE(other_server.requests().size(), 0);
        QStringList sent = apitest::paths(main_server.requests());
        sent.sort();
        QCOMPARE(sent, (QStringList{"/api/GetCameraArchiveImage", "/api/getPTZ"}));
    }

    void cleanupTestCase() { empty_registry(); }

private:
    testsupport::temp_dir fixture;
    testsupport::test_server main_server;
    testsupport::test_server other_server;
};

VELUNAR_TEST(api_caller_test)
#include "test_caller.moc"
