#include "api_fixture.h"

#include "api/form_encoding.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

#include <functional>

using apitest::body_rule;
using apitest::find_containing;
using apitest::journal_lines_since;
using apitest::op_password;

using request_call = std::function<QJsonValue(api::client&)>;
Q_DECLARE_METATYPE(request_call)

namespace {

const QString server_ident = QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");
// In the "sent" column: no request goes to the path.
const QStringList nothing_sent{QStringLiteral("(nothing sent)")};

} // namespace

class api_requests_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void requests_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<request_call>("call");
        QTest::addColumn<QJsonValue>("result");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("sent"); // the method's own items, or nothing_sent
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("not_logged");

        const QString op = QStringLiteral("op");
        const QString admin = QStringLiteral("admin");
        const QString edit = QStringLiteral("/api/EditCamera");
        const QString unavailable = QStringLiteral("/api/GetUnavailableCameras");
        const QString ptz = QStringLiteral("/api/PTZ");
        const QString get_preset = QStringLiteral("/api/GetAccountPreset");
        const QString set_preset = QStringLiteral("/api/SetAccountPreset");
        const QString cameras = QStringLiteral("/api/getCameras");

        // Renaming: success is only a numeric "Result" other than 0.
        const QString name = QStringLiteral("Вход + двор & 100%");
        const request_call rename = [name](api::client& c) { return QJsonValue(c.editCamera(1, name)); };
        const QStringList rename_items{"ID=1", "Name=" + name, "Tune=1"};
        QTest::newRow("EditCamera renames") << op << QJsonObject() << rename << QJsonValue(true) << edit << rename_items
                                            << QString() << QString();
        QTest::newRow("EditCamera Result true") << op << body_rule(edit, QJsonObject{{"Result", true}}) << rename
                                                << QJsonValue(false) << edit << rename_items << QString() << QString();
        QTest::newRow("EditCamera Result 0") << op << body_rule(edit, QJsonObject{{"Result", 0}}) << rename
                                             << QJsonValue(false) << edit << rename_items << QString() << QString();
        QTest::newRow("EditCamera Result text") << op << body_rule(edit, QJsonObject{{"Result", "1"}}) << rename
                                                << QJsonValue(false) << edit << rename_items << QString() << QString();
        QTest::newRow("EditCamera unknown camera")
            << op << QJsonObject{{"path", edit}, {"error_code", 4}} << rename << QJsonValue(false) << edit
            << rename_items << QStringLiteral("API error: code 4") << QString();

        // Unavailable cameras: "Status" 0 only, in the reply's order.
        const request_call list_unavailable = [](api::client& c) {
            QJsonArray out;
            for (const auto& camera : c.GetUnavailableCameras(server_ident))
                out.append(QString(camera.to_string() + (camera.data.light ? " light" : "")));
            return QJsonValue(out);
        };
        QTest::newRow("GetUnavailableCameras")
            << op << QJsonObject() << list_unavailable
            << QJsonValue(QJsonArray{QString(server_ident + "/2 light"), QString(server_ident + "/5 light")}) << unavailable
            << QStringList{"IncludeNotActiveCameras=1"} << QString() << QString();
        QTest::newRow("GetUnavailableCameras odd elements")
            << op
            << apitest::array_body_rule(unavailable,
                                        QJsonArray{QJsonObject{{"Status", 0}}, QJsonObject{{"CameraID", 9}, {"Status", 1}},
                                                   QJsonObject{{"CameraID", 8}}, 5,
                                                   QJsonObject{{"CameraID", 7}, {"Status", 0}}})
            << list_unavailable << QJsonValue(QJsonArray{QString(server_ident + "/0 light"), QString(server_ident + "/7 light")})
            << unavailable << QStringList{"IncludeNotActiveCameras=1"} << QString() << QString();

        // PTZ: "Params" only when there are any.
        QTest::newRow("PTZ without params")
            << op << QJsonObject() << request_call([](api::client& c) { return QJsonValue(c.ptz(2, "Left", QString())); })
            << QJsonValue(QJsonObject{{"Result", 1}}) << ptz << QStringList{"Action=Left", "CameraID=2"}
            << QStringLiteral("ptz PTZ action: Left") << QString();
        const QString center = QStringLiteral("{\"h\":10,\"ih\":1080,\"iw\":1920,\"w\":10,\"x\":5,\"y\":5}");
        QTest::newRow("PTZ with params")
            << op << QJsonObject()
            << request_call([center](api::client& c) { return QJsonValue(c.ptz(2, "Center", center)); })
            << QJsonValue(QJsonObject{{"Result", 1}}) << ptz
            << QStringList{"Action=Center", "CameraID=2", "Params=" + center} << QStringLiteral("ptz PTZ response: {")
            << QString();
        QTest::newRow("PTZ refused")
            << op << QJsonObject()
            << request_call([](api::client& c) { return c.ptz(1, "Left", QString()).value("ErrorCode"); })
            << QJsonValue(7) << ptz
            << QStringList{"Action=Left", "CameraID=1"} << QString() << QString();

        // Saved-view presets.
        const request_call private_views = [](api::client& c) { return QJsonValue(c.getAccountPreset(false)); };
        const request_call public_views = [](api::client& c) { return QJsonValue(c.getAccountPreset(true)); };
        const QString upgrading = QStringLiteral("Upgrading server views from array to object, adding current version");
        QTest::newRow("presets null") << op << QJsonObject() << private_views
                                      << QJsonValue(QJsonObject{{"version", 3}, {"views", QJsonArray()}}) << get_preset
                                      << QStringList{"IsPublic=0"} << QString() << upgrading;
        QTest::newRow("presets array")
            << op << body_rule(get_preset, QJsonObject{{"Value", QJsonArray{"a", "b"}}}) << private_views
            << QJsonValue(QJsonObject{{"version", 3}, {"views", QJsonArray{"a", "b"}}}) << get_preset
            << QStringList{"IsPublic=0"} << "getAccountPreset " + upgrading << QString();
        QTest::newRow("presets object")
            << op << QJsonObject() << public_views
            << QJsonValue(QJsonObject{
                   {"version", 3},
                   {"views", QJsonArray{QJsonObject{{"name", "Общий"}, {"id", "{5b0b7a39-0c55-4c1e-9a55-2f0c1c0e1a01}"}}}}})
            << get_preset << QStringList{"IsPublic=1"} << QString() << upgrading;
        QTest::newRow("presets text") << op << body_rule(get_preset, QJsonObject{{"Value", "views"}}) << private_views
                                      << QJsonValue(QJsonObject()) << get_preset << QStringList{"IsPublic=0"}
                                      << QString() << upgrading;
        QTest::newRow("presets without Value") << op << body_rule(get_preset, QJsonObject()) << private_views
                                               << QJsonValue(QJsonObject()) << get_preset << QStringList{"IsPublic=0"}
                                               << QString() << QString();
        QTest::newRow("save empty views")
            << admin << QJsonObject()
            << request_call([](api::client& c) {
                   c.setAccountPreset(QJsonObject(), true);
                   return QJsonValue(c.getAccountPreset(true));
               })
            << QJsonValue(QJsonObject{{"version", 1}, {"views", QJsonArray()}}) << set_preset
            << QStringList{"IsPublic=1", "Value={\"version\":1,\"views\":[]}"} << QString() << QString();
        const QJsonObject views{{"version", 3}, {"views", QJsonArray{QJsonObject{{"name", "Мой 100%+"}}}}};
        QTest::newRow("save private views as non-admin")
            << op << QJsonObject()
            << request_call([views](api::client& c) {
                   c.setAccountPreset(views, false);
                   return QJsonValue(c.getAccountPreset(false));
               })
            << QJsonValue(views) << set_preset
            << QStringList{"IsPublic=0", "Value=" + QString::fromUtf8(QJsonDocument(views).toJson(QJsonDocument::Compact))}
            << QString() << QString();
        QTest::newRow("save public views as non-admin")
            << op << QJsonObject()
            << request_call([views](api::client& c) {
                   c.setAccountPreset(views, true);
                   return QJsonValue();
               })
            << QJsonValue() << set_preset << nothing_sent << "Ignoring saving public views data for non-admin"
            << QString();

        // Lists and objects passed on as they come.
        QTest::newRow("getCameras without devices flag")
            << op << QJsonObject() << request_call([](api::client& c) { return QJsonValue(c.getCameras(false).size()); })
            << QJsonValue(4) << cameras << QStringList{} << QString() << QString();
        QTest::newRow("getCameras error object")
            << op << QJsonObject{{"path", cameras}, {"error_code", 5}}
            << request_call([](api::client& c) { return QJsonValue(c.getCameras(true).size()); }) << QJsonValue(0)
            << cameras << QStringList{"SkipDevices=1"} << QString() << QString();
        // With failed asked for: an error, or a reply that is no array, is told from an
        // empty list.
        const auto cameras_failed = [](api::client& c) {
            bool failed = false;
            const int size = c.getCameras(false, &failed).size();
            return QJsonValue(QJsonArray{size, failed});
        };
        QTest::newRow("getCameras failed flag, list")
            << op << QJsonObject() << request_call(cameras_failed) << QJsonValue(QJsonArray{4, false}) << cameras
            << QStringList{} << QString() << QString();
        QTest::newRow("getCameras failed flag, empty list")
            << op << QJsonObject{{"path", cameras}, {"body", "[]"}} << request_call(cameras_failed)
            << QJsonValue(QJsonArray{0, false}) << cameras << QStringList{} << QString() << QString();
        QTest::newRow("getCameras failed flag, error object")
            << op << QJsonObject{{"path", cameras}, {"error_code", 5}} << request_call(cameras_failed)
            << QJsonValue(QJsonArray{0, true}) << cameras << QStringList{} << QString() << QString();
        QTest::newRow("getCameras failed flag, object reply")
            << op << QJsonObject{{"path", cameras}, {"body", "{\"CameraID\": 1}"}} << request_call(cameras_failed)
            << QJsonValue(QJsonArray{0, true}) << cameras << QStringList{} << QString() << QString();
        QTest::newRow("account data")
            << op << QJsonObject()
            << request_call([](api::client& c) {
                   return QJsonValue(QJsonArray{c.getCamerasDevices().size(), c.getAccountGroupCameras().size(),
                                                c.GetUserAreaSettings().keys().join(','),
                                                c.GetAnalyticsModules().keys().join(',')});
               })
            << QJsonValue(QJsonArray{4, 2, "Analytics,Guard,PACS", "faces,traffic"})
            << QStringLiteral("/api/GetAnalyticsModules") << QStringList{} << QString() << QString();
    }

    void requests()
    {
        QFETCH(QString, user);
        QFETCH(QJsonObject, rule);
        QFETCH(request_call, call);
        QFETCH(QJsonValue, result);
        QFETCH(QString, path);
        QFETCH(QStringList, sent);
        QFETCH(QString, logged);
        QFETCH(QString, not_logged);

        QVERIFY(server.reset());
        auto client = apitest::signed_in(server, user,
                                         user == QLatin1String("op") ? op_password : QStringLiteral("admin-pass"));
        QVERIFY(client);
        if (!rule.isEmpty())
            QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        QVERIFY(server.clear_requests());
        const qint64 since = testsupport::last_journal_id();

        QCOMPARE(call(*client), result);

        QList<testsupport::logged_request> to_path;
        for (const auto& r : server.requests()) {
            if (r.path.compare(path, Qt::CaseInsensitive) == 0)
                to_path.append(r);
        }
        if (sent == nothing_sent) {
            QVERIFY(to_path.isEmpty());
        } else {
            QVERIFY(!to_path.isEmpty());
            const QStringList trailing{"SessionID=" + client->getSessionID(), "bits=x64", "UserAgentVersion=2"};
            QCOMPARE(apitest::items(to_path.first()), sent + trailing);
        }
        const QStringList lines = journal_lines_since(since);
        if (!logged.isEmpty())
            QVERIFY2(!find_containing(lines, logged).isEmpty(), qPrintable(logged));
        if (!not_logged.isEmpty())
            QVERIFY(find_containing(lines, not_logged).isEmpty());
    }

    void join_ids()
    {
        QCOMPARE(api::join_ids({1, 2, 3}), QStringLiteral("[1, 2, 3]"));
        QCOMPARE(api::join_ids({}), QStringLiteral("[]"));
    }

private:
    testsupport::test_server server;
};

VELUNAR_TEST(api_requests_test)
#include "test_requests.moc"
