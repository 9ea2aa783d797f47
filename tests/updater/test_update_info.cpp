#include "updater/update_info.h"
#include "core/utils/app_version.h"
#include "core/utils/json.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

using utils::updates::update_info;

class update_info_test : public QObject
{
    Q_OBJECT

private slots:
    void build_identity()
    {
        QCOMPARE(utils::app_version(), QStringLiteral(EXPECTED_VERSION));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(utils::app_version()).hasMatch());
        QCOMPARE(utils::app_build(), quint32(EXPECTED_BUILD));
        QCOMPARE(utils::app_revision(), QStringLiteral(EXPECTED_REVISION));
        QCOMPARE(utils::app_branch(), QStringLiteral(EXPECTED_BRANCH));
        QCOMPARE(utils::capabilities_text(QStringLiteral(", ")), QStringLiteral("sip"));
    }

    // Faults are reported in a fixed order, the first one only.
    void read_faults_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");

        const QByteArray entry = R"({"build": 5000, "date": "2024-05-01", "version": "2.4.0", "changes": ["a"]})";
        const auto with_entry = [](const QByteArray& e) -> QByteArray {
            return R"({"build": 5000, "date": "2024-05-01", "version": "2.4.0", "download_url": "u", "changelog": [)" + e
                   + "]}";
        };
        QTest::newRow("no build") << QByteArray(R"({"date": 1, "version": 2})") << R"(Missing field "build")";
        QTest::newRow("no version or date") << QByteArray(R"({"build": 5000, "changelog": []})") << R"(Missing field "date")";
        QTest::newRow("build text") << QByteArray(R"({"build": "5000", "date": 1, "version": 2})")
                                    << R"(Field "build" is not an integer)";
        QTest::newRow("date number") << QByteArray(R"({"build": 5000, "date": 1, "version": 2})")
                                     << R"(Field "date" is not a string)";
        QTest::newRow("version number") << QByteArray(R"({"build": 5000, "date": "x", "version": 2})")
                                        << R"(Field "version" is not a string)";
        QTest::newRow("no changelog or url") << QByteArray(R"({"build": 5000, "date": "x", "version": "2"})")
                                             << R"(Missing field "changelog")";
        QTest::newRow("no url") << QByteArray(R"({"build": 5000, "date": "x", "version": "2", "changelog": {}})")
                                << R"(Missing field "download_url")";
        QTest::newRow("changelog object")
            << QByteArray(R"({"build": 5000, "date": "x", "version": "2", "changelog": {}, "download_url": 1})")
            << R"(Field "changelog" is not an array)";
        QTest::newRow("url number") << QByteArray(R"({"build": 5000, "date": "x", "version": "2", "changelog": [], "download_url": 1})")
                                    << R"(Field "download_url" is not a string)";
        QTest::newRow("entry not object") << with_entry(entry + ", 7") << R"(Field "changelog" entry is not an object)";
        QTest::newRow("entry without version") << with_entry(R"({"build": 1, "date": "x", "changes": []})")
                                               << R"(Missing field "version")";
        QTest::newRow("entry without changes") << with_entry(R"({"build": 1, "date": "x", "version": "v"})")
                                               << R"(Missing field "changes")";
        QTest::newRow("changes text") << with_entry(R"({"build": 1, "date": "x", "version": "v", "changes": "a"})")
                                      << R"(Field "changes" is not an array)";
        QTest::newRow("change number") << with_entry(R"({"build": 1, "date": "x", "version": "v", "changes": ["a", 2]})")
                                       << R"(Field "changes" entry is not a string)";
    }

    void read_faults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        update_info info;
        try {
            info.read(QJsonDocument::fromJson(reply).object());
            QFAIL("no exception");
        } catch (const utils::json::parse_exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), failure);
        }
    }

    void reads_an_offer()
    {
        // One line each: moc does not read raw strings across lines.
        const QByteArray reply =
            R"({"build": 5001, "date": "2024-05-01T10:11:12+03:00", "version": "2.4.0", )"
            R"("download_url": "https://example.test/setup.exe", "extra": true, "changelog": [)"
            R"({"build": 5001, "date": "2024-05-01", "version": "2.4.0", "changes": ["<b>New</b>", "Fix"]},)"
            R"({"build": 4999.5, "date": "soon", "version": "2.3.10", "changes": []}]})";
        update_info info;
        info.read(QJsonDocument::fromJson(reply).object());
        QVERIFY(info.valid());
        QCOMPARE(info.build, 5001);
        QCOMPARE(info.date, QDate(2024, 5, 1));
        QCOMPARE(info.version, QStringLiteral("2.4.0"));
        QCOMPARE(info.download_url, QStringLiteral("https://example.test/setup.exe"));
        QCOMPARE(info.changelog.size(), 2);
        QCOMPARE(info.changelog.at(0).changes, (QStringList{QStringLiteral("<b>New</b>"), QStringLiteral("Fix")}));
        QCOMPARE(info.changelog.at(1).build, 0);   // a fraction reads as 0
        QVERIFY(!info.changelog.at(1).date.isValid());
        QVERIFY(info.changelog.at(1).changes.isEmpty());
        QVERIFY(info.write().isEmpty());
        QVERIFY(!update_info().valid());
    }
};

VELUNAR_TEST(update_info_test)
#include "test_update_info.moc"
