#include "core/utils/json.h"
#include "support/test_support.h"

#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

class json_fields_test : public QObject
{
    Q_OBJECT

private slots:
    void fields_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("missing");
        QTest::newRow("empty list") << QStringList() << true << QString();
        QTest::newRow("all present, null value counts") << QStringList{QStringLiteral("a"), QStringLiteral("c")}
                                                        << true << QString();
        QTest::newRow("first missing in list order")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}
            << false << QStringLiteral("b");
        QTest::newRow("case matters") << QStringList{QStringLiteral("A")} << false << QStringLiteral("A");
    }
    void fields()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, complete);
        QFETCH(QString, missing);
        const QJsonObject object{{QStringLiteral("a"), 1}, {QStringLiteral("c"), QJsonValue()}};
        QCOMPARE(utils::json::has_fields(object, keys), complete);
        const auto found = utils::json::find_missing(object, keys);
        QCOMPARE(found.first, complete);
        QCOMPARE(found.second, missing);
    }

    void parse_exception_carries_utf8()
    {
        try {
            throw utils::json::parse_exception(QStringLiteral("Нет поля \"build\""));
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Нет поля \"build\""));
            return;
        }
        QFAIL("not thrown as std::runtime_error");
    }
};

VELUNAR_TEST(json_fields_test)
#include "test_json_fields.moc"
