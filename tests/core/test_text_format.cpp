#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class text_format_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::use_russian_locale(); }

    void plural_form_data()
    {
        QTest::addColumn<uint>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << 1u << QStringLiteral("1 минута");
        QTest::newRow("2") << 2u << QStringLiteral("2 минуты");
        QTest::newRow("5") << 5u << QStringLiteral("5 минут");
        QTest::newRow("11") << 11u << QStringLiteral("11 минут");
        QTest::newRow("21") << 21u << QStringLiteral("21 минута");
        QTest::newRow("22") << 22u << QStringLiteral("22 минуты");
        QTest::newRow("111") << 111u << QStringLiteral("111 минут");
        QTest::newRow("112") << 112u << QStringLiteral("112 минут");
        QTest::newRow("0") << 0u << QStringLiteral("0 минут");
        QTest::newRow("1001 grouped") << 1001u << QStringLiteral("1\u00a0001 минута");
    }
    void plural_form()
    {
        QFETCH(uint, n);
        QFETCH(QString, expected);
        QCOMPARE(utils::plural_form(n, QStringLiteral("минута"), QStringLiteral("минуты"), QStringLiteral("минут")),
                 expected);
        QCOMPARE(utils::plural_form(n, QStringList{QStringLiteral("минута"), QStringLiteral("минуты"),
                                                   QStringLiteral("минут")}),
                 expected);
    }

    void plural_form_needs_three_words()
    {
        QCOMPARE(utils::plural_form(1, QStringList{QStringLiteral("a"), QStringLiteral("b")}), QString());
    }

    void days_data()
    {
        QTest::addColumn<uint>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << 1u << QStringLiteral("1 день");
        QTest::newRow("3") << 3u << QStringLiteral("3 дня");
        QTest::newRow("5") << 5u << QStringLiteral("5 дней");
        QTest::newRow("11") << 11u << QStringLiteral("11 дней");
    }
    void days()
    {
        QFETCH(uint, n);
        QFETCH(QString, expected);
        QCOMPARE(utils::plural_form(n, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")), expected);
    }

    void size_text_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<bool>("base_1024");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << quint64(0) << true << QStringLiteral("0 байт");
        QTest::newRow("1024 stays bytes") << quint64(1024) << true << QStringLiteral("1\u00a0024 байт");
        QTest::newRow("1536") << quint64(1536) << true << QStringLiteral("1,50 КБ");
        QTest::newRow("1000 base 1000") << quint64(1000) << false << QStringLiteral("1\u00a0000 байт");
        QTest::newRow("1001 base 1000") << quint64(1001) << false << QStringLiteral("1,00 КБ");
        QTest::newRow("beyond TB") << quint64(5000000000000000ull) << false << QStringLiteral("5\u00a0000,00 ТБ");
    }
    void size_text()
    {
        QFETCH(quint64, value);
        QFETCH(bool, base_1024);
        QFETCH(QString, expected);
        QCOMPARE(utils::size_text(value, utils::size_units(), base_1024), expected);
    }

    void rate_text_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("per second") << 2.5 << QStringLiteral("2,5 в секунду");
        QTest::newRow("per minute") << 0.5 << QStringLiteral("30,00 в минуту");
        QTest::newRow("per hour") << 0.0001 << QStringLiteral("0,36 в час");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0,00 в час");
    }
    void rate_text()
    {
        QFETCH(double, rate);
        QFETCH(QString, expected);
        QCOMPARE(utils::rate_text(rate), expected);
    }

    void duration_text_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day") << qint64(86400) << 1 << QStringLiteral("1 день");
        QTest::newRow("hour") << qint64(3600) << 1 << QStringLiteral("1 час");
        QTest::newRow("minute") << qint64(60) << 1 << QStringLiteral("1 минута");
        QTest::newRow("second") << qint64(1) << 1 << QStringLiteral("1 секунда");
        QTest::newRow("hour en") << qint64(3600) << 0 << QStringLiteral("1 hour");
        QTest::newRow("past") << qint64(-30) << 1 << QStringLiteral("30 секунд назад");
        QTest::newRow("zero ru") << qint64(0) << 1 << QStringLiteral("0 секунд");
        QTest::newRow("zero en") << qint64(0) << 0 << QStringLiteral("0 seconds");
        QTest::newRow("21 en uses russian rule") << qint64(21) << 0 << QStringLiteral("21 second");
        QTest::newRow("all parts") << qint64(2 * 86400 + 3 * 3600 + 5 * 60 + 11) << 1
                                   << QStringLiteral("2 дня, 3 часа, 5 минут, 11 секунд");
        QTest::newRow("gaps skipped") << qint64(86400 + 7) << 0 << QStringLiteral("1 day, 7 seconds");
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << 0
                                       << QStringLiteral("106\u00a0751\u00a0991\u00a0167\u00a0300 days, 15 hours, 30 minutes, 8 seconds ago");
    }
    void duration_text()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, language);
        QFETCH(QString, expected);
        QCOMPARE(utils::duration_text(seconds, language), expected);
    }

    void date_time_text_data()
    {
        QTest::addColumn<bool>("with_ms");
        QTest::addColumn<bool>("year_first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day first") << false << false << QStringLiteral("31.12.2024, 23:59:58");
        QTest::newRow("year first ms") << true << true << QStringLiteral("2024.12.31, 23:59:58.000");
    }
    void date_time_text()
    {
        QFETCH(bool, with_ms);
        QFETCH(bool, year_first);
        QFETCH(QString, expected);
        const QDateTime value(QDate(2024, 12, 31), QTime(23, 59, 58));
        QCOMPARE(utils::date_time_text(value, with_ms, year_first), expected);
    }

    // The text of a stamp is reused only for the same date, time and form.
    void date_time_text_in_turn()
    {
        const QDateTime first(QDate(2024, 12, 31), QTime(23, 59, 58, 100));
        const QDateTime same_second(QDate(2024, 12, 31), QTime(23, 59, 58, 900));
        const QDateTime next_day(QDate(2025, 1, 1), QTime(23, 59, 58, 100));
        QCOMPARE(utils::date_time_text(first, false, true), QStringLiteral("2024.12.31, 23:59:58"));
        QCOMPARE(utils::date_time_text(same_second, false, true), QStringLiteral("2024.12.31, 23:59:58"));
        QCOMPARE(utils::date_time_text(same_second, true, true), QStringLiteral("2024.12.31, 23:59:58.900"));
        QCOMPARE(utils::date_time_text(first, true, true), QStringLiteral("2024.12.31, 23:59:58.100"));
        QCOMPARE(utils::date_time_text(first, true, false), QStringLiteral("31.12.2024, 23:59:58.100"));
        QCOMPARE(utils::date_time_text(next_day, true, false), QStringLiteral("01.01.2025, 23:59:58.100"));
        QCOMPARE(utils::date_time_text(first.addSecs(1), false, false), QStringLiteral("31.12.2024, 23:59:59"));
        QCOMPARE(utils::date_time_text(QDateTime(), false, false), QString());
    }

    void join_map()
    {
        const QMap<QString, QString> form{{QStringLiteral("b"), QStringLiteral("2")},
                                          {QStringLiteral("a"), QStringLiteral("x&y")}};
        QCOMPARE(utils::join_map(form, QStringLiteral("="), QStringLiteral("&")), QStringLiteral("a=x&y&b=2"));
        QCOMPARE(utils::join_map({}, QStringLiteral("="), QStringLiteral("&")), QString());
    }

    void safe_file_name()
    {
        QCOMPARE(utils::safe_file_name(QStringLiteral("/\\:*?\"<>|")), QString());
        QCOMPARE(utils::safe_file_name(QStringLiteral("a/b:c\td.mp4")), QStringLiteral("abc\td.mp4"));
    }

    void shown_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
        QTest::newRow("at the limit") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
        QTest::newRow("cut") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd…");
        // "𝄞" is a surrogate pair: never cut in its middle.
        QTest::newRow("pair kept whole") << QStringLiteral("abc𝄞ef") << 5 << QStringLiteral("abc…");
        QTest::newRow("empty") << QString() << 5 << QString();
    }

    void shown_text()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QTEST(utils::shown_text(text, limit), "shown");
        // A megabyte text at the default bound.
        const QString long_text(1 << 20, QLatin1Char('x'));
        QCOMPARE(utils::shown_text(long_text).size(), utils::max_shown_text);
    }
};

VELUNAR_TEST(text_format_test)
#include "test_text_format.moc"
