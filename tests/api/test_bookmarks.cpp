// The archive bookmark requests: the account's switch, the server's refusals and
// the strict reading of replies.
#include "api_fixture.h"

#include "api/exceptions.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

#include <functional>

using bookmark_call = std::function<void(api::client&)>;
Q_DECLARE_METATYPE(bookmark_call)

namespace {

// Runs call and tells how it ended: "execution: text", "operation: text" or "".
QString failure_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const api::operation_exception& e) {
        return QStringLiteral("operation: ") + QString::fromUtf8(e.what());
    } catch (const api::execution_exception& e) {
        return QStringLiteral("execution: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

const common::camera::ident camera(QString(), 3);

} // namespace

class bookmarks_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const auto user = [](const QString& login, int enabled) {
            return QJsonObject{{"Login", login},
                               {"Password", "pw"},
                               {"UserID", enabled + 1},
                               {"Settings", QJsonObject{{"IsArchiveBookmarksUseEnabled", enabled}}}};
        };
        QVERIFY(dir.write("users.json", QJsonDocument(QJsonArray{user("on", 1), user("off", 0)}).toJson()));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        on = apitest::signed_in(server, "on", "pw");
        off = apitest::signed_in(server, "off", "pw");
        QVERIFY(on && off);
    }

    void init() { QVERIFY(server.clear_requests()); }

    void calls_data()
    {
        QTest::addColumn<bookmark_call>("call");
        QTest::newRow("add") << bookmark_call([](api::client& c) { c.add_archive_bookmark(camera, QDateTime::currentDateTimeUtc(), "x"); });
        QTest::newRow("edit") << bookmark_call([](api::client& c) { c.edit_archive_bookmark(1, "x"); });
        QTest::newRow("delete") << bookmark_call([](api::client& c) { c.delete_archive_bookmark(1); });
    }

    void switched_off_data() { calls_data(); }

    void switched_off()
    {
        QFETCH(bookmark_call, call);
        QCOMPARE(failure_of([&] { call(*off); }), QStringLiteral("operation: Bookmarks are not enabled"));
        QVERIFY(server.requests().isEmpty());
    }

    void replies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bookmark_call>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("no_result_logged");

        const bookmark_call add = [](api::client& c) { c.add_archive_bookmark(camera, QDateTime::currentDateTimeUtc(), "x"); };
        const bookmark_call edit = [](api::client& c) { c.edit_archive_bookmark(1, "x"); };
        const bookmark_call remove = [](api::client& c) { c.delete_archive_bookmark(1); };
        const QString add_path = "/api/AddArchiveBookmark";
        const QString edit_path = "/api/EditArchiveBookmark";
        const QString delete_path = "/api/DeleteArchiveBookmark";

        QTest::newRow("error text with code 0") << add_path << add << R"({"ErrorCode": 0, "Error": "x"})"
                                                << "operation: x" << false;
        QTest::newRow("code without text") << edit_path << edit << R"({"ErrorCode": 7})"
                                           << "operation: Server error, code 7" << false;
        QTest::newRow("edit Result 2") << edit_path << edit << R"({"Result": 2})" << "operation: Bad result value: 2"
                                       << false;
        QTest::newRow("edit Result true") << edit_path << edit << R"({"Result": true})"
                                          << "operation: Bad result value: 0" << false;
        QTest::newRow("delete Result 2") << delete_path << remove << R"({"Result": 2})"
                                         << "operation: Bad result value: 2" << false;
        QTest::newRow("edit without Result") << edit_path << edit << "{}" << QString() << true;
        QTest::newRow("delete without Result") << delete_path << remove << "{}" << QString() << true;
        QTest::newRow("add without ID") << add_path << add << R"({"Result": 1})"
                                        << "operation: Object is missing element ID" << false;
        QTest::newRow("add array") << add_path << add << "[]" << "execution: Expected object" << false;
        QTest::newRow("edit array") << edit_path << edit << "[1]" << "execution: Expected object" << false;
    }

    void replies()
    {
        QFETCH(QString, path);
        QFETCH(bookmark_call, call);
        QFETCH(QString, body);
        QFETCH(QString, failure);
        QFETCH(bool, no_result_logged);

        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"body", body}}));
        const qint64 mark = testsupport::journal_mark();
        QCOMPARE(failure_of([&] { call(*on); }), failure);
        QCOMPARE(apitest::paths(server.requests()), QStringList{path});
        const bool logged = !apitest::find_containing(apitest::api_records_since(mark), "No result element").isEmpty();
        QCOMPARE(logged, no_result_logged);
    }

    // A failed delete carries the transport's text; add and edit say "Request failed".
    void failed_requests()
    {
        for (const QString path : {"/api/AddArchiveBookmark", "/api/EditArchiveBookmark", "/api/DeleteArchiveBookmark"})
            QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"status", 503}}));
        QCOMPARE(failure_of([&] { on->add_archive_bookmark(camera, QDateTime::currentDateTimeUtc(), "x"); }),
                 QStringLiteral("execution: Request failed"));
        QCOMPARE(failure_of([&] { on->edit_archive_bookmark(1, "x"); }), QStringLiteral("execution: Request failed"));
        const QString text = failure_of([&] { on->delete_archive_bookmark(1); });
        QVERIFY2(text.startsWith("execution: ") && text != "execution: Request failed" && text.size() > 11,
                 qPrintable(text));
    }

    // Against the server's own bookmarks: one instant in any offset is one "TS".
    void round_trip()
    {
        const QDateTime moscow(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
        const QDateTime utc(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC);
        const quint64 first = on->add_archive_bookmark(camera, moscow, "Вход & выход = 100%");
        const quint64 second = on->add_archive_bookmark(camera, utc, "b");
        QCOMPARE(second, first + 1);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        for (const auto& r : requests) {
            QCOMPARE(r.value("TS"), QStringLiteral("1709629200"));
            QCOMPARE(r.value("CameraID"), QStringLiteral("3"));
        }
        QCOMPARE(requests.at(0).value("Comment"), QStringLiteral("Вход & выход = 100%"));

        on->edit_archive_bookmark(first, "c");
        on->delete_archive_bookmark(second);
        QCOMPARE(failure_of([&] { on->delete_archive_bookmark(second); }), QStringLiteral("operation: Bookmark not found"));
        QCOMPARE(server.requests().at(3).value("ID"), QString::number(second));
    }

private:
    testsupport::temp_dir dir;
    testsupport::test_server server;
    std::unique_ptr<api::client> on;
    std::unique_ptr<api::client> off;
};

VELUNAR_TEST(bookmarks_test)
#include "test_bookmarks.moc"
