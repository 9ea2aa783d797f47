#include "settings/debug_settings.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using settings::debug_settings;
using record = mixins::settings::app_param::record;

namespace {

const QString nbsp = QString(QChar(0x00A0));

// Dotted full names of every record, depth first, in display order.
void full_names(const QList<record>& records, const QString& prefix, QStringList& out)
{
    for (const record& r : records) {
        const QString name = prefix.isEmpty() ? r.name : prefix + '.' + r.name;
        out << name;
        full_names(r.children, name, out);
    }
}

QString value_of(const debug_settings& r, const QString& name)
{
    const record found = mixins::settings::app_param::find_record(r.params(), name);
    if (found.name.isEmpty())
        qWarning("no record %s", qPrintable(name));
    return found.value;
}

} // namespace

class debug_params_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::use_russian_locale(); }

    void tree_lists_every_setting_but_the_read_only_flags()
    {
        QStringList names;
        full_names(debug_settings().params(), QString(), names);
        const QStringList geometry{"maximized", "rect", "rect.height", "rect.width", "rect.x", "rect.y"};
        QStringList expected{"cameras",
                             "cameras.mark_faulted",
                             "cameras.stream_url_apps",
                             "debug_shortcuts",
                             "engineering_menu",
                             "engineering_menu.quick_buttons",
                             "extended_debug",
                             "logging",
                             "logging.enabled",
                             "logging.enable_stdout",
                             "logging.force_path",
                             "logging.limit_stdout_length",
                             "metrics",
                             "metrics.enabled",
                             "views",
                             "views.enable_server_views",
                             "windows",
                             "windows.app_params",
                             "windows.app_params.geometry"};
        for (const QString& g : geometry)
            expected << "windows.app_params.geometry." + g;
        expected << "windows.app_params.linear"
                 << "windows.app_params.update_interval_ms"
                 << "windows.events"
                 << "windows.events.enabled"
                 << "windows.events.filter"
                 << "windows.events.height"
                 << "windows.events.scroll"
                 << "windows.events.sound"
                 << "windows.events.useful_only"
                 << "windows.logging"
                 << "windows.logging.autoscroll"
                 << "windows.logging.cancel_import_on_close"
                 << "windows.logging.console"
                 << "windows.logging.geometry";
        for (const QString& g : geometry)
            expected << "windows.logging.geometry." + g;
        expected << "windows.logging.reload_on_clear"
                 << "windows.logging.wordwrap";
        QCOMPARE(names, expected);
    }

    void groups_have_captions_and_no_value()
    {
        const QList<record> top = debug_settings().params();
        QStringList captions;
        for (const record& r : top) {
            captions << r.caption;
            QCOMPARE(r.value.isEmpty(), !r.children.isEmpty());
        }
        QCOMPARE(captions, QStringList({"Камеры", "Горячие клавиши отладки", "Инженерное меню", "Расширенная отладка",
                                        "Журнал", "Метрика", "Виды", "Окна"}));
        QCOMPARE(top.at(7).children.at(0).caption, QString("Параметры приложения"));
        QCOMPARE(top.at(7).children.at(0).children.at(0).caption, QString("Геометрия окна"));
    }

    void find_record_in_the_debug_list()
    {
        const QList<record> list = debug_settings().params();
        const record shortcuts = mixins::settings::app_param::find_record(list, "debug_shortcuts");
        QCOMPARE(shortcuts, list.at(1));
        QCOMPARE(shortcuts.value, QString("отключено"));

        const record width = mixins::settings::app_param::find_record(list, "windows.logging.geometry.rect.width");
        QCOMPARE(width.name, QString("width"));
        QCOMPARE(width.value, QString("1100"));

        // The engineering windows' geometries have no full-screen state.
        QCOMPARE(mixins::settings::app_param::find_record(list, "windows.logging.geometry.fullscreen"), record());
        QCOMPARE(mixins::settings::app_param::find_record(list, "windows.app_params.geometry.fullscreen"), record());

        const record windows = mixins::settings::app_param::find_record(list, "windows");
        QCOMPARE(windows.children.size(), 3);
        QCOMPARE(mixins::settings::app_param::find_record(list, "windows.app_params.update_interval_ms").value,
                 "2" + nbsp + "000");
    }

    void stdout_limit_text_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << QString("без ограничений");
        QTest::newRow("one") << qint64(1) << QString("1 символ");
        QTest::newRow("few") << qint64(3) << QString("3 символа");
        QTest::newRow("many") << qint64(5) << QString("5 символов");
        QTest::newRow("eleven") << qint64(11) << QString("11 символов");
        QTest::newRow("grouped") << qint64(2021) << QString("2" + nbsp + "021 символ");
        // The journal prints nothing of a record under a negative limit.
        QTest::newRow("negative") << qint64(-5) << QString("0 символов");
    }
    void stdout_limit_text()
    {
        QFETCH(qint64, limit);
        QFETCH(QString, text);
        debug_settings r;
        r.logging.limit_stdout_length = limit;
        QCOMPARE(value_of(r, "logging.limit_stdout_length"), text);
    }

    void counts_of_lists_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString("0 записей");
        QTest::newRow("one") << 1 << QString("1 запись");
        QTest::newRow("two") << 2 << QString("2 записи");
        QTest::newRow("five") << 5 << QString("5 записей");
    }
    void counts_of_lists()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        debug_settings r;
        for (int i = 0; i < count; ++i) {
            r.cameras.stream_url_apps << settings::structures::stream_url_app();
            r.engineering_menu.quick_buttons << "logs_window";
        }
        QCOMPARE(value_of(r, "cameras.stream_url_apps"), text);
        QCOMPARE(value_of(r, "engineering_menu.quick_buttons"), text);
    }

    void values_follow_the_fields()
    {
        debug_settings r;
        QCOMPARE(value_of(r, "windows.events.height"), QString("96 пикселей"));
        QCOMPARE(value_of(r, "windows.events.useful_only"), QString("включено"));
        QCOMPARE(value_of(r, "windows.app_params.geometry.rect.x"), QString("500"));
        r.windows.events.height = 1;
        r.windows.events.filter = 12345;
        r.windows.events.useful_only = false;
        r.logging.force_path = "/var/log/velunar";
        r.windows.app_params.geometry.rect.moveLeft(-1200);
        QCOMPARE(value_of(r, "windows.events.height"), QString("1 пиксель"));
        QCOMPARE(value_of(r, "windows.events.filter"), "12" + nbsp + "345");
        QCOMPARE(value_of(r, "windows.events.useful_only"), QString("отключено"));
        QCOMPARE(value_of(r, "logging.force_path"), QString("/var/log/velunar"));
        // Geometry numbers are plain digits.
        QCOMPARE(value_of(r, "windows.app_params.geometry.rect.x"), QString("-1200"));
    }
};

VELUNAR_TEST(debug_params_test)
#include "test_debug_params.moc"
