#include "debug/VAppParamsWindow.h"
#include "debug/VAppParamsWindowValueDelegate.h"
#include "debug/app_params.h"
#include "debug/app_params_filter.h"
#include "debug_settings_scope.h"
#include "core/utils/app_version.h"
#include "widgets/VSearch.h"

#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

using models::app_params;
using record = app_params::record;

namespace {

// Fixed values in place of the program's journal, caches and settings.
struct fake_sources {
    QList<record> preview{{"count", "Количество", {}, "3"}, {"memory", "Память", {}, "1 КБ"}};
    QString capabilities;

    app_params::providers providers()
    {
        app_params::providers p;
        p.uptime = [] { return QStringLiteral("1 с"); };
        p.preview_counters = [this] { return preview; };
        p.events_counters = [] { return QList<record>{{"count", "Количество", {}, "5"}}; };
        p.journal_counters = [] { return QList<record>{{"count", "Количество", {}, "9"}}; };
        p.debug_params = [] {
            return QList<record>{{"logging", "Журнал", {{"enabled", "Включено", {}, "включено"}}, {}}};
        };
        p.capabilities = [this] { return capabilities; };
        p.preview_params = [] { return QList<record>{{"max_count", "Наибольшее число", {}, "100"}}; };
        p.events_params = [] { return QList<record>{}; };
        p.journal_params = [] { return QList<record>{}; };
        return p;
    }
};

QStringList rows_of(const QAbstractItemModel& model, const QString& prefix, int role = Qt::UserRole + 2)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, 0);
        const auto source = index.data(Qt::UserRole + 3).value<app_params::param_source>();
        if (source == app_params::param_source::app || prefix.isEmpty())
            out << index.data(role).toString();
    }
    return out;
}

int row_of(const QAbstractItemModel& model, const QString& key)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.index(i, 0).data(Qt::UserRole + 2).toString() == key)
            return i;
    }
    return -1;
}

} // namespace

class app_params_test : public QObject
{
    Q_OBJECT

private slots:
    // The build's identity: five leaves in linear form with their caption paths and
    // full keys; the group and its leaves in tree form with short names.
    void defines()
    {
        fake_sources sources;
        app_params model(nullptr, sources.providers());
        model.set_linear(true);
        QCOMPARE(rows_of(model, "defines"), (QStringList{"defines.app.branch", "defines.app.build", "defines.app.caps",
                                                         "defines.app.commit", "defines.app.version"}));
        QCOMPARE(rows_of(model, "defines", Qt::DisplayRole).first(), QStringLiteral("Приложение → Ветка"));
        const int caps = row_of(model, "defines.app.caps");
        QCOMPARE(model.index(caps, 1).data().toString(), QStringLiteral("не определены"));
        QCOMPARE(model.index(row_of(model, "defines.app.build"), 1).data().toString(),
                 QString::number(utils::app_build()));
        QCOMPARE(model.index(row_of(model, "counters.app.uptime"), 0).data().toString(),
                 QStringLiteral("Приложение → Время работы"));

        model.set_linear(false);
        QCOMPARE(rows_of(model, "defines"), (QStringList{"app", "branch", "build", "caps", "commit", "version"}));
        const int group = 0;
        QVERIFY(model.index(group, 0).data(Qt::UserRole).toBool());
        QCOMPARE(model.index(group, 0).data(Qt::UserRole + 1).toUInt(), 0u);
        QCOMPARE(model.index(1, 0).data(Qt::UserRole + 1).toUInt(), 1u);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Параметр"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Значение"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    }

    // A refresh rewrites only the counter leaves: a missing counter empties its
    // row; other sections and the groups stay.
    void refresh()
    {
        fake_sources sources;
        app_params model(nullptr, sources.providers());
        model.set_linear(false);
        QStringList before;
        for (int i = 0; i < model.rowCount(); ++i)
            before << model.index(i, 1).data().toString();
        sources.preview = {{"count", "Количество", {}, "4"}};
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refresh_counters();
        QStringList after;
        for (int i = 0; i < model.rowCount(); ++i)
            after << model.index(i, 1).data().toString();
        int differing = 0;
        for (int i = 0; i < before.size(); ++i)
            differing += before.at(i) != after.at(i) ? 1 : 0;
        QCOMPARE(differing, 2);
        // Rows hold short names in tree form; find the preview group's leaves.
        int preview_group = -1;
        for (int i = 0; i < model.rowCount(); ++i) {
            if (model.index(i, 0).data(Qt::UserRole + 2).toString() == "cam_preview") {
                preview_group = i;
                break;
            }
        }
        QCOMPARE(model.index(preview_group + 1, 1).data().toString(), QStringLiteral("4"));
        QCOMPARE(model.index(preview_group + 2, 1).data().toString(), QString());
        for (const QList<QVariant>& args : changed) {
            const QModelIndex first = args.at(0).toModelIndex();
            const QModelIndex last = args.at(1).toModelIndex();
            QCOMPARE(first.column(), 0);
            QCOMPARE(last.column(), 1);
            QCOMPARE(first.data(Qt::UserRole + 3).value<app_params::param_source>(), app_params::param_source::counters);
            QVERIFY(!first.data(Qt::UserRole).toBool());
        }
    }

    // The search is literal and case-insensitive; group rows stay.
    void search()
    {
        fake_sources sources;
        debugtest::settings_scope s;
        auto* model = new app_params(nullptr, sources.providers());
        debug::VAppParamsWindow window(nullptr, s.manager.get(), model);
        window.show();
        auto* table = window.findChild<QTableView*>("table");
        window.findChild<VSearch*>("search")->findChild<QLineEdit*>()->setText("ВЕТ");
        QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() < model->rowCount(), testsupport::event_deadline_ms);
        QStringList shown;
        for (int i = 0; i < table->model()->rowCount(); ++i) {
            if (!table->model()->index(i, 0).data(Qt::UserRole).toBool())
                shown << table->model()->index(i, 0).data().toString();
        }
        QCOMPARE(shown, QStringList{"Ветка"});
        window.on_search_searching(".");
        for (int i = 0; i < table->model()->rowCount(); ++i)
            QVERIFY(table->model()->index(i, 0).data(Qt::UserRole).toBool());
        QVERIFY(table->model()->rowCount() > 0);

        // The value column is the last, stretched over what is left.
        window.resize(448, 300);
        QTRY_COMPARE_WITH_TIMEOUT(table->width(), 432, testsupport::event_deadline_ms);
        QCOMPARE(table->columnWidth(0), 300);
    }

    // The refresh interval decides the timer and the icons; read-only settings
    // keep what they hold when the window hides.
    void interval_and_storing_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("timer");
        QTest::addColumn<bool>("icons");
        QTest::newRow("0") << 0 << true << false << false;
        QTest::newRow("-1") << -1 << true << false << true;
        QTest::newRow("500") << 500 << true << true << true;
        QTest::newRow("read-only") << 500 << false << true << true;
    }

    void interval_and_storing()
    {
        QFETCH(int, interval);
        QFETCH(bool, writable);
        QFETCH(bool, timer);
        QFETCH(bool, icons);
        fake_sources sources;
        debugtest::settings_scope s;
        s.debug([&](settings::debug_settings& d) {
            d.windows.app_params.update_interval_ms = interval;
            d.windows.app_params.read_only_flag = !writable;
        }, true);
        debug::VAppParamsWindow window(nullptr, s.manager.get(), new app_params(nullptr, sources.providers()));
        window.show();
        QCOMPARE(window.refresh_timer().isActive(), timer);
        auto* table = window.findChild<QTableView*>("table");
        auto* values = qobject_cast<delegates::VAppParamsWindowValueDelegate*>(table->itemDelegateForColumn(1));
        QCOMPARE(values->show_timer, icons);
        window.findChild<QCheckBox*>("linear")->setChecked(true);
        window.hide();
        QVERIFY(!window.refresh_timer().isActive());
        QCOMPARE(s.manager->debug_settings().windows.app_params.linear, writable);
    }
};

VELUNAR_TEST(app_params_test)
#include "test_app_params.moc"
