#include "core/mixins/settings/app_param.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using mixins::settings::app_param;

class app_param_test : public QObject
{
    Q_OBJECT

    static QList<app_param::record> tree()
    {
        return {
            {QStringLiteral("cameras"), QStringLiteral("Камеры"),
             {{QStringLiteral("mark_faulted"), QStringLiteral("Помечать с ошибкой"), {}, app_param::enabled_text(true)}},
             {}},
            {QStringLiteral("debug_shortcuts"), QStringLiteral("Горячие клавиши отладки"), {},
             app_param::enabled_text(false)},
            {QStringLiteral("windows"), QStringLiteral("Окна"),
             {{QStringLiteral("app_params"), QStringLiteral("Параметры приложения"),
               {{QStringLiteral("update_interval_ms"), QStringLiteral("Интервал обновления (мс)"), {},
                 QStringLiteral("1000")}},
               {}}},
             {}},
        };
    }

private slots:
    void enabled_text()
    {
        QCOMPARE(app_param::enabled_text(true), QStringLiteral("включено"));
        QCOMPARE(app_param::enabled_text(false), QStringLiteral("отключено"));
    }

    void find_record_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found_name");
        QTest::addColumn<int>("children");
        QTest::newRow("top level") << QStringLiteral("debug_shortcuts") << QStringLiteral("debug_shortcuts") << 0;
        QTest::newRow("leaf") << QStringLiteral("windows.app_params.update_interval_ms")
                              << QStringLiteral("update_interval_ms") << 0;
        QTest::newRow("group keeps children") << QStringLiteral("windows") << QStringLiteral("windows") << 1;
        QTest::newRow("leaf name alone") << QStringLiteral("update_interval_ms") << QString() << 0;
        QTest::newRow("unknown") << QStringLiteral("windows.nothing") << QString() << 0;
        QTest::newRow("empty") << QString() << QString() << 0;
    }
    void find_record()
    {
        QFETCH(QString, name);
        QFETCH(QString, found_name);
        QFETCH(int, children);
        const app_param::record r = app_param::find_record(tree(), name);
        QCOMPARE(r.name, found_name);
        QCOMPARE(r.children.size(), children);
    }

    void param_source_in_variant()
    {
        app_param::register_meta_type();
        QVERIFY(QMetaType::type("mixins::settings::app_param::param_source") != QMetaType::UnknownType);
        const QVariant v = QVariant::fromValue(app_param::param_source::debug);
        QCOMPARE(v.value<app_param::param_source>(), app_param::param_source::debug);
        QCOMPARE(static_cast<int>(app_param::param_source::settings), 4);
    }
};

VELUNAR_TEST(app_param_test)
#include "test_app_param.moc"
