#include "displays/placement.h"
#include "displays/profile_list.h"
#include "displays/profile_palette.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <climits>

using settings::structures::profile;
using settings::structures::schedule_rule;

namespace {

profile make_profile(const QString& name, bool is_default, const QList<qint64>& rule_ids)
{
    profile p;
    p.name = name;
    p.is_default = is_default;
    for (qint64 id : rule_ids) {
        schedule_rule r;
        r.id = id;
        p.schedule << r;
    }
    return p;
}

QList<profile> three_profiles()
{
    return {make_profile(QStringLiteral("День"), true, {11, 12}), make_profile(QStringLiteral("Ночь"), false, {21}),
            make_profile(QStringLiteral("Выходные"), true, {31, 32})};
}

QList<bool> defaults_of(const QList<profile>& profiles)
{
    QList<bool> flags;
    for (const profile& p : profiles)
        flags << p.is_default;
    return flags;
}

QList<qint64> ids_of(const QList<schedule_rule>& rules)
{
    QList<qint64> ids;
    for (const schedule_rule& r : rules)
        ids << r.id;
    return ids;
}

} // namespace

class profile_helpers_test : public QObject
{
    Q_OBJECT

private slots:
    void placement_reads_its_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("fullscreen") << QStringLiteral("fullscreen") << 2;
        QTest::newRow("floating_window") << QStringLiteral("floating_window") << 0;
        QTest::newRow("maximized") << QStringLiteral("maximized") << 1;
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("floating") << QStringLiteral("floating") << 1;
        QTest::newRow("other case") << QStringLiteral("Fullscreen") << 1;
    }
    void placement_reads_its_text()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(static_cast<int>(displays::placement_from_text(text)), value);
    }

    void placement_writes_its_text_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("floating_window");
        QTest::newRow("1") << 1 << QStringLiteral("maximized");
        QTest::newRow("2") << 2 << QStringLiteral("fullscreen");
        QTest::newRow("5") << 5 << QStringLiteral("maximized");
        QTest::newRow("-1") << -1 << QStringLiteral("maximized");
    }
    void placement_writes_its_text()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(displays::placement_text(static_cast<displays::placement>(value)), text);
    }

    // Runs under UBSan too: the lowest int once overflowed on its way to the palette.
    void profile_color_of_any_index_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("color");
        QTest::newRow("0") << 0 << QStringLiteral("#0795df");
        QTest::newRow("7") << 7 << QStringLiteral("#7a8a99");
        QTest::newRow("8") << 8 << QStringLiteral("#0795df");
        QTest::newRow("-9") << -9 << QStringLiteral("#00bb77");
        QTest::newRow("-3") << -3 << QStringLiteral("#b06fe0");
        QTest::newRow("lowest int") << INT_MIN << QStringLiteral("#0795df");
        QTest::newRow("highest int") << INT_MAX << QStringLiteral("#7a8a99");
    }
    void profile_color_of_any_index()
    {
        QFETCH(int, index);
        QFETCH(QString, color);
        QCOMPARE(displays::profile_color(index).name(), color);
    }

    void palette_has_the_eight_colours()
    {
        QCOMPARE(displays::palette_size, 8);
        QStringList names;
        for (const QColor& c : displays::profile_palette())
            names << c.name();
        QCOMPARE(names, (QStringList{"#0795df", "#00bb77", "#e0873a", "#b06fe0", "#e0c23a", "#3ad0d0", "#e06fa0",
                                     "#7a8a99"}));
    }

    void keep_single_default_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<bool>>("defaults");
        QTest::newRow("a default profile") << 2 << QList<bool>{false, false, true};
        QTest::newRow("the first") << 0 << QList<bool>{true, false, false};
        QTest::newRow("not default") << 1 << QList<bool>{true, false, true};
        QTest::newRow("-1") << -1 << QList<bool>{true, false, true};
        QTest::newRow("past the end") << 3 << QList<bool>{true, false, true};
    }
    void keep_single_default()
    {
        QFETCH(int, index);
        QFETCH(QList<bool>, defaults);
        QList<profile> profiles = three_profiles();
        displays::keep_single_default(profiles, index);
        QCOMPARE(defaults_of(profiles), defaults);
    }

    void other_names_and_rules_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("rules");
        QTest::addColumn<QStringList>("owners");
        QTest::newRow("-1 takes all") << -1 << QStringList{"День", "Ночь", "Выходные"}
                                      << QList<qint64>{11, 12, 21, 31, 32}
                                      << QStringList{"День", "День", "Ночь", "Выходные", "Выходные"};
        QTest::newRow("without the first") << 0 << QStringList{"Ночь", "Выходные"} << QList<qint64>{21, 31, 32}
                                           << QStringList{"Ночь", "Выходные", "Выходные"};
        QTest::newRow("without the middle") << 1 << QStringList{"День", "Выходные"}
                                            << QList<qint64>{11, 12, 31, 32}
                                            << QStringList{"День", "День", "Выходные", "Выходные"};
    }
    void other_names_and_rules()
    {
        QFETCH(int, index);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, rules);
        QFETCH(QStringList, owners);
        const QList<profile> profiles = three_profiles();
        QCOMPARE(displays::profile_names_except(profiles, index), names);

        QList<schedule_rule> found{schedule_rule()};
        QStringList found_owners{QStringLiteral("старое")};
        displays::collect_other_rules(profiles, index, found, found_owners);
        QCOMPARE(ids_of(found), rules);
        QCOMPARE(found_owners, owners);
    }

    void contains_name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("blanks and case") << QStringLiteral(" профиль 2 ") << true;
        QTest::newRow("exact") << QStringLiteral("Профиль 2") << true;
        QTest::newRow("upper case") << QStringLiteral("ПРОФИЛЬ 2") << true;
        QTest::newRow("another number") << QStringLiteral("Профиль 3") << false;
        QTest::newRow("inner blank") << QStringLiteral("Профиль  2") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void contains_name()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        const QStringList names{QStringLiteral("Профиль 1"), QStringLiteral("Профиль 2")};
        QCOMPARE(displays::contains_name(names, name), found);
    }
};

VELUNAR_TEST(profile_helpers_test)
#include "test_profile_helpers.moc"
