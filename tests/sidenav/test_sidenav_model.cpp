// The side-navigation model: its roots, loaders, flags, roles, drag and drop, moves,
// copies, removals, badges, look-ups and group pickers, with the main server's user
// signed in as an account administrator or not.
#include "sidenav_fixture.h"
#include "support/large_account.h"
#include "core/utils/text_format.h"

#include "settings/manager.h"
#include "storage/entry_key.h"
#include "storage/schema.h"
#include "support/qt_output.h"
#include "support/test_support.h"

#include <QtCore/QMimeData>
#include <QtTest/QtTest>

#include <stdexcept>

using namespace sidenavtest;

Q_DECLARE_METATYPE(Qt::ItemFlags)

namespace {

const tag screens_root(node_tag::screens, 0);
const tag common_root(node_tag::common_views, 0);
const tag private_root(node_tag::private_views, 0);
const tag cameras_root(node_tag::cameras, 0);
const tag maps_root(node_tag::maps_and_plans, 0);
const tag events_root(node_tag::events, 0);
const tag pacs_root(node_tag::pacs, 0);

// The message of the std::invalid_argument the call throws; "" when it throws none.
QString thrown_by(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QMimeData* keys_mime(const QByteArray& keys)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(sidenav_model::storage_keys_mime), keys);
    return mime;
}

} // namespace

class sidenav_model_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error()));
        settings = make_settings(settings_dir, false, false);
        QVERIFY(settings);
    }

    void init()
    {
        model = std::make_unique<sidenav_model>(nullptr, settings.get());
        // A tree of every kind of element, shared by the tests below.
        model->add_camera_server(1, QStringLiteral("Главный"));
        model->add_cameras({make(node_tag::cameras_dir, 10, QStringLiteral("Вход"), QVariant(),
                                 {camera(100, QString(), 5, QStringLiteral("Дверь")),
                                  camera(101, QString(), 6, QStringLiteral("Двор"))}),
                            make(node_tag::cameras_dir, 11, QStringLiteral("Склад"), QVariant(),
                                 {camera(102, QString(), 5, QStringLiteral("Дверь склада"))})},
                           tag(node_tag::cameras_server, 1));
        model->add_common_views({make(node_tag::common_views_dir, 1, QStringLiteral("Общая папка"), QVariant(),
                                      {make(node_tag::common_views_element, 1, QStringLiteral("A")),
                                       make(node_tag::common_views_element, 2, QStringLiteral("B")),
                                       make(node_tag::common_views_element, 3, QStringLiteral("C"))})},
                                common_root);
        model->add_private_views({make(node_tag::private_views_dir, 1, QStringLiteral("Моя папка")),
                                  make(node_tag::private_views_element, 8, QStringLiteral("Мой вид"))},
                                 private_root);
        common::schema plan;
        plan.id = 4;
        plan.server = QStringLiteral("srv1");
        model->add_maps_and_plans({make(node_tag::maps_and_plans_map, 9, QStringLiteral("Карта"))}, true, maps_root);
        model->add_maps_and_plans({make(node_tag::maps_and_plans_plan, 40, QStringLiteral("План"),
                                        QVariant::fromValue(plan))},
                                  false, maps_root);
        model->add_guard_monitor(make(node_tag::guard_monitor, 1, QStringLiteral("Охрана"), QStringLiteral("srv2")));
        model->add_alarm_monitors({make(node_tag::alarm_monitor, 3, QStringLiteral("Тревоги"))});
        model->add_reports({make(node_tag::tm_report_dir, 1, QStringLiteral("Отчёты"), QVariant(),
                                 {make(node_tag::tm_report, 2, QStringLiteral("Отчёт"))})},
                           events_root);
    }

    void cleanup() { model.reset(); }

    void roots_and_pinned_elements_data()
    {
        QTest::addColumn<bool>("monitoring_hidden");
        QTest::newRow("monitoring shown") << false;
        QTest::newRow("monitoring hidden") << true;
    }

    void roots_and_pinned_elements()
    {
        QFETCH(bool, monitoring_hidden);
        testsupport::temp_dir dir;
        const auto own = make_settings(dir, monitoring_hidden, false);
        QVERIFY(own);
        QCOMPARE(own->app_settings().monitoring_hidden, monitoring_hidden);
        sidenav_model fresh(nullptr, own.get());

        QStringList expected{QStringLiteral("25:0 Экраны")};
        if (!monitoring_hidden)
            expected << QStringLiteral("  23:0 Мониторинг");
        expected << QStringLiteral("2:0 Общие виды") << QStringLiteral("5:0 Частные виды")
                 << QStringLiteral("8:0 Камеры") << QStringLiteral("19:0 Карты и Планы")
                 << QStringLiteral("  24:0 Открытие камеры") << QStringLiteral("12:0 События")
                 << QStringLiteral("  13:0 Журнал");
        QCOMPARE(tree_text(fresh), expected);
        QCOMPARE(fresh.columnCount(), 3);
        QVERIFY(!fresh.contains(pacs_root));
        QVERIFY(!fresh.data(fresh.index_of(cameras_root), Qt::DecorationRole).value<QIcon>().isNull());

        // The PACS root comes once, last, as one inserted top-level row.
        QSignalSpy inserted(&fresh, &QAbstractItemModel::rowsInserted);
        fresh.ensure_pacs_root();
        fresh.ensure_pacs_root();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 6);
        QCOMPARE(child_names(fresh).size(), 7);
        QCOMPARE(child_names(fresh).last(), QStringLiteral("СКУД"));
        QCOMPARE(fresh.index_of(pacs_root).row(), 6);
        fresh.add_pacs_reports({make(node_tag::tm_report, 5, QStringLiteral("Проходы"))}, pacs_root);
        QCOMPARE(child_names(fresh, fresh.index_of(pacs_root)), QStringList{QStringLiteral("Проходы")});
    }

    // Every refused call leaves the whole tree as it was.
    void loaders_check_before_any_change()
    {
        const QStringList before = tree_text(*model);
        const tag group(node_tag::cameras_dir, 10);
        const auto refused = [&](const QString& message, const std::function<void()>& call) {
            QCOMPARE(thrown_by(call), message);
            QCOMPARE(tree_text(*model), before);
        };
        refused(QStringLiteral("Unsupported parent type: 8"),
                [&] { model->add_cameras({camera(200, QString(), 9, QStringLiteral("Новая"))}, cameras_root); });
        // The first record is new, its grandchild is not: nothing of it lands.
        refused(QStringLiteral("Duplicate tag 11:101 found"), [&] {
            model->add_cameras({make(node_tag::cameras_dir, 20, QStringLiteral("Новая группа"), QVariant(),
                                     {make(node_tag::cameras_dir, 21, QStringLiteral("Вложенная"), QVariant(),
                                           {camera(101, QString(), 6, QStringLiteral("Двор"))})})},
                               group);
        });
        refused(QStringLiteral("Unavailable parent tag 10:99 for 11:200"),
                [&] {
                    model->add_cameras({camera(200, QString(), 9, QStringLiteral("Новая"))},
                                       tag(node_tag::cameras_dir, 99));
                });
        refused(QStringLiteral("Unsupported parent type: 2"), [&] {
            model->add_private_views({make(node_tag::private_views_element, 30, QStringLiteral("Вид"))}, common_root);
        });
        refused(QStringLiteral("Unsupported tag type 4:77"),
                [&] { model->add_alarm_monitors({make(node_tag::common_views_element, 77, QStringLiteral("Вид"))}); });
        refused(QStringLiteral("Duplicate tag 1:3 found"), [&] {
            model->add_alarm_monitors({make(node_tag::alarm_monitor, 4, QStringLiteral("Новый")),
                                       make(node_tag::alarm_monitor, 3, QStringLiteral("Старый"))});
        });
        refused(QStringLiteral("Unsupported tag type 1:9"),
                [&] { model->add_guard_monitor(make(node_tag::alarm_monitor, 9, QStringLiteral("Охрана"))); });
        refused(QStringLiteral("Duplicate tag 9:1 found"),
                [&] { model->add_camera_server(1, QStringLiteral("Снова")); });
    }

    void plan_batches_land_after_the_pinned_element()
    {
        model->add_maps_and_plans({make(node_tag::maps_and_plans_plan, 1, QStringLiteral("P1")),
                                   make(node_tag::maps_and_plans_plan, 2, QStringLiteral("P2"))},
                                  false, maps_root);
        model->add_maps_and_plans({make(node_tag::maps_and_plans_plan, 3, QStringLiteral("P3")),
                                   make(node_tag::maps_and_plans_plan, 4, QStringLiteral("P4"))},
                                  false, maps_root);
        model->add_maps_and_plans({make(node_tag::maps_and_plans_map, 5, QStringLiteral("M5"))}, true, maps_root);
        QCOMPARE(child_names(*model, model->index_of(maps_root)),
                 (QStringList{"Открытие камеры", "P3", "P4", "P1", "P2", "План", "Карта", "M5"}));
    }

    void flags_by_type_and_administrator_data()
    {
        QTest::addColumn<tag>("element"); // the null tag: an invalid index
        QTest::addColumn<bool>("admin");
        QTest::addColumn<Qt::ItemFlags>("expected");

        const Qt::ItemFlags enabled = Qt::ItemIsEnabled;
        const Qt::ItemFlags selectable = Qt::ItemIsSelectable;
        const Qt::ItemFlags edit = Qt::ItemIsEditable;
        const Qt::ItemFlags drag = Qt::ItemIsDragEnabled;
        const Qt::ItemFlags drop = Qt::ItemIsDropEnabled;
        const tag common_dir(node_tag::common_views_dir, 1);
        const tag common_view(node_tag::common_views_element, 1);
        QTest::newRow("common folder, user") << common_dir << false << (enabled | edit);
        QTest::newRow("common folder, admin") << common_dir << true << (enabled | edit | drag | drop);
        QTest::newRow("common view, user") << common_view << false << (enabled | selectable | edit);
        QTest::newRow("common view, admin") << common_view << true << (enabled | selectable | edit | drag);
        QTest::newRow("common root, user") << common_root << false << (enabled | drop);
        QTest::newRow("common root, admin") << common_root << true << (enabled | drop);
        QTest::newRow("private folder") << tag(node_tag::private_views_dir, 1) << false
                                        << (enabled | edit | drag | drop);
        QTest::newRow("private view") << tag(node_tag::private_views_element, 8) << false
                                      << (enabled | selectable | edit | drag);
        QTest::newRow("camera") << tag(node_tag::cameras_element, 100) << false << (enabled | selectable | edit | drag);
        QTest::newRow("camera group") << tag(node_tag::cameras_dir, 10) << true << enabled;
        QTest::newRow("map") << tag(node_tag::maps_and_plans_map, 9) << false << (enabled | selectable | edit | drag);
        QTest::newRow("plan") << tag(node_tag::maps_and_plans_plan, 40) << false << (enabled | selectable | drag);
        QTest::newRow("zone control") << tag(node_tag::guard_monitor, 1) << false << (enabled | selectable | drag);
        QTest::newRow("quick player") << tag(node_tag::quick_player_widget, 0) << false
                                      << (enabled | selectable | drag);
        QTest::newRow("alarm screen") << tag(node_tag::alarm_monitor, 3) << false << (enabled | selectable | edit);
        QTest::newRow("journal") << tag(node_tag::journal, 0) << false << (enabled | selectable);
        QTest::newRow("report") << tag(node_tag::tm_report, 2) << false << (enabled | selectable);
        QTest::newRow("invalid index") << tag() << true << Qt::ItemFlags();
    }

    void flags_by_type_and_administrator()
    {
        QFETCH(tag, element);
        QFETCH(bool, admin);
        QFETCH(Qt::ItemFlags, expected);
        QVERIFY2(server.sign_in(admin), qPrintable(server.error()));
        for (int column = 0; column < 3; ++column)
            QCOMPARE(model->flags(model->index_of(element, column)), expected);
    }

    void entry_keys_data()
    {
        QTest::addColumn<tag>("element");
        QTest::addColumn<QString>("key");
        QTest::newRow("map of any server") << tag(node_tag::maps_and_plans_map, 9) << "main/map/9";
        QTest::newRow("plan by its schema") << tag(node_tag::maps_and_plans_plan, 40) << "main/plan/4";
        QTest::newRow("zone control of its server") << tag(node_tag::guard_monitor, 1) << "srv2/zone_control/0";
        QTest::newRow("camera") << tag(node_tag::cameras_element, 100) << "main/camera/5";
        QTest::newRow("common view") << tag(node_tag::common_views_element, 2) << "main/common_view/2";
        QTest::newRow("private view") << tag(node_tag::private_views_element, 8) << "main/private_view/8";
        QTest::newRow("quick player") << tag(node_tag::quick_player_widget, 0) << "main/quick_player/0";
        QTest::newRow("folder") << tag(node_tag::common_views_dir, 1) << "main//0";
        QTest::newRow("root") << common_root << "main//0";
    }

    void entry_keys()
    {
        QFETCH(tag, element);
        QFETCH(QString, key);
        model->add_cameras({camera(300, QStringLiteral("srv3"), 5, QStringLiteral("Чужая"))},
                           tag(node_tag::cameras_dir, 11));
        for (int column = 0; column < 3; ++column) {
            const QVariant value = model->index_of(element, column).data(sidenav_model::entry_key_role);
            QCOMPARE(value.value<storage::entry_key>().to_string(), key);
        }
        QCOMPARE(model->index_of(tag(node_tag::cameras_element, 300)).data(sidenav_model::entry_key_role)
                     .value<storage::entry_key>().to_string(),
                 QStringLiteral("srv3/camera/5"));
    }

    void tooltips_and_details()
    {
        const QModelIndex door = model->index_of(tag(node_tag::cameras_element, 100));
        const QModelIndex root = model->index_of(cameras_root);
        QCOMPARE(door.data(Qt::ToolTipRole).toString(), QStringLiteral("Дверь"));
        QCOMPARE(door.data(sidenav_model::details_role).toString(), QString());

        // Extended debug switched on while the model lives.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        settings::debug_settings debug = settings->debug_settings();
        debug.extended_debug = true;
        settings->set_debug_settings(debug);
        QTRY_COMPARE_WITH_TIMEOUT(door.data(Qt::ToolTipRole).toString(), QStringLiteral("Дверь\n\nСведения: ID 5"),
                                  testsupport::event_deadline_ms);
        QCOMPARE(changed.last().at(0).toModelIndex(), model->index(0, 0));
        QCOMPARE(changed.last().at(1).toModelIndex(), model->index(5, 0));
        QCOMPARE(door.data(sidenav_model::details_role).toString(), QStringLiteral("ID 5"));
        QCOMPARE(root.data(Qt::ToolTipRole).toString(), QStringLiteral("Камеры"));
        QCOMPARE(model->index_of(tag(node_tag::maps_and_plans_plan, 40)).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("План\n\nСведения: ID 4 на srv1"));
        QCOMPARE(model->index_of(tag(node_tag::guard_monitor, 1)).data(sidenav_model::details_role).toString(),
                 QStringLiteral("На srv2"));
        QCOMPARE(model->index_of(tag(node_tag::common_views_element, 2)).data(sidenav_model::details_role).toString(),
                 QStringLiteral("Метка 4:2"));
        // The texts are answered in column 0 only; the custom roles in every column.
        QVERIFY(!model->index_of(tag(node_tag::cameras_element, 100), 1).data(Qt::ToolTipRole).isValid());
        QCOMPARE(model->index_of(tag(node_tag::cameras_element, 100), 2).data(sidenav_model::details_role).toString(),
                 QStringLiteral("ID 5"));

        // Plans and zone controls of the main server name it.
        model->add_maps_and_plans({make(node_tag::maps_and_plans_plan, 41, QStringLiteral("План 2"),
                                        QVariant::fromValue(common::schema()))},
                                  true, maps_root);
        QCOMPARE(model->index_of(tag(node_tag::maps_and_plans_plan, 41)).data(sidenav_model::details_role).toString(),
                 QStringLiteral("ID 0 на основном"));
        model->add_guard_monitor(make(node_tag::guard_monitor, 2, QStringLiteral("Охрана 2"), QString()));
        QCOMPARE(model->index_of(tag(node_tag::guard_monitor, 2)).data(sidenav_model::details_role).toString(),
                 QStringLiteral("На основном"));

        model->set_tooltips_enabled(false);
        QVERIFY(!door.data(Qt::ToolTipRole).isValid());
        QVERIFY(!root.data(Qt::ToolTipRole).isValid());

        debug.extended_debug = false;
        settings->set_debug_settings(debug);
        QTRY_COMPARE_WITH_TIMEOUT(door.data(sidenav_model::details_role).toString(), QString(),
                                  testsupport::event_deadline_ms);
    }

    // Names of a thousand characters (a camera, a group, a server, a view): the tree
    // shows them cut to a bounded length, the tooltip shows the whole name, and the
    // records the views are saved from keep it whole.
    void long_names_are_cut_where_shown()
    {
        const QString long_name = testsupport::mixed_script_name(7);
        QCOMPARE(long_name.size(), 1000);
        model->add_camera_server(2, long_name);
        model->add_cameras({make(node_tag::cameras_dir, 12, long_name, QVariant(),
                                 {camera(103, QStringLiteral("srv2"), 7, long_name)})},
                           tag(node_tag::cameras_server, 2));
        model->add_private_views({make(node_tag::private_views_element, 9, long_name)}, private_root);
        for (const tag& t : {tag(node_tag::cameras_server, 2), tag(node_tag::cameras_dir, 12),
                             tag(node_tag::cameras_element, 103), tag(node_tag::private_views_element, 9)}) {
            const QModelIndex index = model->index_of(t);
            const QString shown = index.data(Qt::DisplayRole).toString();
            QVERIFY2(shown.size() <= utils::max_name_chars, qPrintable(t.to_string()));
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QVERIFY(long_name.startsWith(shown.left(shown.size() - 1)));
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), long_name);
        }
        bool whole = false;
        for (const sidenav_model::record& r : model->view_records(2))
            whole = whole || (r.tag == tag(node_tag::private_views_element, 9) && r.name == long_name);
        QVERIFY(whole);

        // With the details: the whole name above them.
        settings::debug_settings debug = settings->debug_settings();
        debug.extended_debug = true;
        settings->set_debug_settings(debug);
        const QModelIndex cut = model->index_of(tag(node_tag::cameras_element, 103));
        QTRY_COMPARE_WITH_TIMEOUT(cut.data(Qt::ToolTipRole).toString(), long_name + QStringLiteral("\n\nСведения: ID 7"),
                                  testsupport::event_deadline_ms);
        debug.extended_debug = false;
        settings->set_debug_settings(debug);
        QTRY_COMPARE_WITH_TIMEOUT(cut.data(sidenav_model::details_role).toString(), QString(),
                                  testsupport::event_deadline_ms);

        // A short name is shown as it is.
        QCOMPARE(model->index_of(tag(node_tag::cameras_element, 100)).data().toString(), QStringLiteral("Дверь"));
    }

    void a_selected_camera_row_as_mime_text()
    {
        const tag door(node_tag::cameras_element, 100);
        const QModelIndexList row{model->index_of(door, 0), model->index_of(door, 1), model->index_of(door, 2)};
        std::unique_ptr<QMimeData> mime(model->mimeData(row));
        QVERIFY(mime);
        QCOMPARE(model->mimeTypes(), QStringList{QString::fromLatin1(sidenav_model::storage_keys_mime)});
        QCOMPARE(mime->data(QString::fromLatin1(sidenav_model::storage_keys_mime)),
                 QByteArray("main/camera/5,main/camera/5,main/camera/5"));
        QVERIFY(!model->mimeData({}));
        QCOMPARE(model->supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
    }

    void drop_checks_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<tag>("target");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("accepted");
        const tag private_dir(node_tag::private_views_dir, 1);
        const tag common_dir(node_tag::common_views_dir, 1);
        QTest::newRow("common view on common root, user") << QByteArray("main/common_view/2") << common_root << false
                                                           << false;
        QTest::newRow("common view on common folder, user")
            << QByteArray("main/common_view/2") << common_dir << false << false;
        QTest::newRow("common view on common root, admin") << QByteArray("main/common_view/2") << common_root << true
                                                            << true;
        QTest::newRow("common view on private folder, user")
            << QByteArray("main/common_view/2") << private_dir << false << true;
        QTest::newRow("private view on common root, user")
            << QByteArray("main/private_view/8") << common_root << false << false;
        QTest::newRow("camera on private folder, admin")
            << QByteArray("main/camera/5,main/common_view/2") << private_dir << true << false;
        QTest::newRow("camera on common root, admin") << QByteArray("main/camera/5") << common_root << true << false;
        QTest::newRow("no target") << QByteArray("main/private_view/8") << tag() << true << false;
    }

    void drop_checks()
    {
        QFETCH(QByteArray, keys);
        QFETCH(tag, target);
        QFETCH(bool, admin);
        QFETCH(bool, accepted);
        QVERIFY2(server.sign_in(admin), qPrintable(server.error()));
        std::unique_ptr<QMimeData> mime(keys_mime(keys));
        QCOMPARE(model->canDropMimeData(mime.get(), Qt::MoveAction, -1, 0, model->index_of(target)), accepted);
        QMimeData other;
        other.setText(QString::fromLatin1(keys));
        QVERIFY(!model->canDropMimeData(&other, Qt::MoveAction, -1, 0, model->index_of(target)));
    }

    void a_copy_drop_of_a_private_view()
    {
        sidenav_model::tag_compound::set_random_source([] { return Q_UINT64_C(0x1234567800000777); });
        const tag folder(node_tag::private_views_dir, 1);
        std::unique_ptr<QMimeData> mime(keys_mime("main/private_view/8"));
        const bool dropped = model->dropMimeData(mime.get(), Qt::CopyAction, -1, 0, model->index_of(folder));
        sidenav_model::tag_compound::set_random_source({});
        QVERIFY(dropped);
        QCOMPARE(tree_text(*model, model->index_of(private_root)),
                 (QStringList{"6:1 Моя папка", "  7:1911 Копия Мой вид", "7:8 Мой вид"}));

        // A common view copied into a private folder becomes a private view; a map stays a map.
        QCOMPARE(model->copy_to_group(tag(node_tag::common_views_element, 1), folder).type,
                 node_tag::private_views_element);
        QCOMPARE(model->copy_to_group(tag(node_tag::maps_and_plans_map, 9), common_root).type,
                 node_tag::maps_and_plans_map);
        // Refused drops change nothing.
        const QStringList before = tree_text(*model);
        std::unique_ptr<QMimeData> unknown(keys_mime("main/private_view/999"));
        QTest::ignoreMessage(QtWarningMsg, "dropMimeData no node");
        QVERIFY(!model->dropMimeData(unknown.get(), Qt::MoveAction, -1, 0, model->index_of(folder)));
        std::unique_ptr<QMimeData> cameras(keys_mime("main/camera/5"));
        QVERIFY(!model->dropMimeData(cameras.get(), Qt::MoveAction, -1, 0, model->index_of(folder)));
        QVERIFY(model->dropMimeData(cameras.get(), Qt::IgnoreAction, -1, 0, model->index_of(folder)));
        QCOMPARE(tree_text(*model), before);
    }

    void moves_within_and_between_groups()
    {
        const tag group(node_tag::common_views_dir, 1);
        const tag a(node_tag::common_views_element, 1);
        const QModelIndex group_index = model->index_of(group);
        // Row 0 to row 2: right after the view that was at row 1.
        QCOMPARE(model->move_or_copy_view(a, group, false, 2), a);
        QCOMPARE(child_names(*model, group_index), (QStringList{"B", "A", "C"}));
        // Its own row and the next one change nothing.
        QSignalSpy moved(model.get(), &QAbstractItemModel::rowsRemoved);
        QCOMPARE(model->move_or_copy_view(a, group, false, 1), a);
        QCOMPARE(model->move_or_copy_view(a, group, false, 2), a);
        QCOMPARE(moved.size(), 0);
        // A drop on its own group puts it last.
        std::unique_ptr<QMimeData> mime(keys_mime("main/common_view/1"));
        QVERIFY(model->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, group_index));
        QCOMPARE(child_names(*model, group_index), (QStringList{"B", "C", "A"}));

        // Into another group: the node keeps its type and tag and takes the new depth.
        QCOMPARE(model->move_view_to_group(a, private_root), a);
        QCOMPARE(child_names(*model, group_index), (QStringList{"B", "C"}));
        const QModelIndex moved_index = model->index_of(a);
        QCOMPARE(moved_index.parent(), model->index_of(private_root));
        QCOMPARE(moved_index.row(), 2);
        QCOMPARE(sidenav_model::node_of(moved_index)->depth, 1);

        QTest::ignoreMessage(QtWarningMsg, "Group tag not found: \"3:77\"");
        QCOMPARE(model->move_view_to_group(a, tag(node_tag::common_views_dir, 77)), tag());
        QTest::ignoreMessage(QtWarningMsg, "View tag not found: \"4:77\"");
        QCOMPARE(model->move_view_to_group(tag(node_tag::common_views_element, 77), group), tag());
    }

    void removals()
    {
        QCOMPARE(thrown_by([&] { model->remove_common_view_node(tag(node_tag::cameras_element, 100)); }),
                 QStringLiteral("Tag is not a valid type: 11"));
        QCOMPARE(thrown_by([&] { model->remove_node(tag(node_tag::common_views_dir, 77), false); }),
                 QStringLiteral("Tag unavailable"));

        model->remove_common_view_node(common_root);
        QVERIFY(model->contains(common_root));
        QCOMPARE(model->rowCount(model->index_of(common_root)), 0);
        QVERIFY(!model->contains(tag(node_tag::common_views_element, 2)));

        // A root itself is never removed.
        QTest::ignoreMessage(QtWarningMsg, "Root stays: \"5:0\"");
        model->remove_node(private_root, false);
        QCOMPARE(model->index_of(private_root).row(), 2);
        QCOMPARE(model->rowCount(model->private_views_index()), 0);

        model->remove_map_node(maps_root);
        QCOMPARE(child_names(*model, model->index_of(maps_root)), QStringList{QStringLiteral("Открытие камеры")});

        // A camera shown twice leaves the camera index with its last node.
        model->remove_node(tag(node_tag::cameras_dir, 10), false);
        QCOMPARE(model->cameras_of(tag(node_tag::cameras_server, 1), false).size(), 1);
        model->clear_cameras();
        QCOMPARE(model->rowCount(model->index_of(cameras_root)), 0);
        QVERIFY(model->cameras_of(tag(node_tag::cameras_element, 100), false).isEmpty());
        QCOMPARE(thrown_by([&] { model->cameras_of(tag(node_tag::cameras_dir, 10), true); }),
                 QStringLiteral("Tag unavailable"));
        model->remove_alarm_monitors();
        QVERIFY(!model->contains(tag(node_tag::alarm_monitor, 3)));
        QVERIFY(model->contains(tag(node_tag::guard_monitor, 1)));
    }

    void cameras_of_a_server()
    {
        const tag server(node_tag::cameras_server, 1);
        const auto flat = model->cameras_of(server, false);
        QStringList names;
        for (const record& r : flat) {
            names << r.name;
            QVERIFY(r.children.isEmpty());
        }
        QCOMPARE(names, (QStringList{"Дверь", "Двор", "Дверь склада"}));
        const auto structure = model->cameras_of(server, true);
        QCOMPARE(structure.size(), 2);
        QCOMPARE(structure.first().children.size(), 2);
        QCOMPARE(structure.first().children.first().data.value<common::camera::ident>(),
                 common::camera::ident(QString(), 5));
    }

    void unavailable_cameras_change_every_node_of_the_camera()
    {
        const QModelIndex door = model->index_of(tag(node_tag::cameras_element, 100));
        const QModelIndex store = model->index_of(tag(node_tag::cameras_element, 102));
        const QModelIndex yard = model->index_of(tag(node_tag::cameras_element, 101));
        const qint64 available_icon = door.data(Qt::DecorationRole).value<QIcon>().cacheKey();
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

        QStringList records;
        {
            testsupport::qt_output capture;
            const common::camera::ident_list five{common::camera::ident(QString(), 5)};
            model->mark_unavailable_cameras(five);
            model->mark_unavailable_cameras(five);
            model->mark_unavailable_cameras({});
            for (const QString& text : capture.lines()) {
                if (text.startsWith(QStringLiteral("mark_unavailable_cameras")))
                    records << text;
            }
        }

        QCOMPARE(records.size(), 2);
        QCOMPARE(records.first(),
                 QStringLiteral("mark_unavailable_cameras:\n  Now available: ()\n  Now unavailable: (-/5)"));
        QCOMPARE(changed.size(), 4); // both nodes of camera 5, twice
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{Qt::DecorationRole});
        QVERIFY(changed.first().at(0).toModelIndex() == door || changed.first().at(0).toModelIndex() == store);
        QVERIFY(door.data(Qt::DecorationRole).value<QIcon>().cacheKey() != available_icon);
        QCOMPARE(yard.data(Qt::DecorationRole).value<QIcon>().cacheKey(), available_icon);
    }

    void names_icons_and_the_current_element()
    {
        const tag view(node_tag::common_views_element, 2);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->rename(view, QStringLiteral("Б"));
        QCOMPARE(model->index_of(view).data().toString(), QStringLiteral("Б"));
        QCOMPARE(changed.last().at(2).value<QVector<int>>(), QVector<int>{Qt::DisplayRole});
        QCOMPARE(thrown_by([&] { model->set_node_value(view, Qt::DecorationRole, QIcon(), {Qt::DisplayRole}); }),
                 QStringLiteral("Parameter is unchangeable"));
        QCOMPARE(thrown_by([&] { model->set_node_value(view, Qt::DecorationRole, QStringLiteral("x"), {1}); }),
                 QStringLiteral("Not an icon"));
        QCOMPARE(thrown_by([&] { model->set_node_value(view, Qt::ToolTipRole, QStringLiteral("x"), {3}); }),
                 QStringLiteral("Only display and decoration roles supported"));
        QCOMPARE(thrown_by([&] { model->rename(tag(node_tag::common_views_element, 77), QStringLiteral("x")); }),
                 QStringLiteral("Tag unavailable"));

        // setData with the edit role renames and reports that one role.
        QVERIFY(model->setData(model->index_of(view), QStringLiteral("В"), Qt::EditRole));
        QCOMPARE(changed.last().at(2).value<QVector<int>>(), QVector<int>{Qt::EditRole});
        QVERIFY(!model->setData(model->index_of(view, 1), QStringLiteral("Г"), Qt::EditRole));
        QVERIFY(!model->setData(model->index_of(view), QStringLiteral("Г"), Qt::ToolTipRole));

        changed.clear();
        model->set_current(view);
        model->set_current(view);
        QCOMPARE(changed.size(), 1);
        QVERIFY(model->index_of(view, 2).data(sidenav_model::current_role).toBool());
        model->set_current(tag());
        QCOMPARE(changed.size(), 2);
        QVERIFY(!model->index_of(view).data(sidenav_model::current_role).toBool());
    }

    void badges()
    {
        const tag journal(node_tag::journal, 0);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        auto counter = std::make_shared<sidenav_model::record_counter>();
        QCOMPARE(counter->kind(), 0);
        QVERIFY(!counter->color().isValid());
        counter->count = 3;
        model->add_notification(journal, counter);
        model->add_notification(tag(node_tag::journal, 9), counter); // not in the tree
        auto icon = std::make_shared<sidenav_model::record_icon>();
        QCOMPARE(icon->kind(), 1);
        QVERIFY(icon->icon().isNull());
        icon->set_color(Qt::red);
        icon->set_icon(QIcon(QStringLiteral(":svg/sidenav/events.svg")));
        QVERIFY(!icon->icon().isNull());
        model->add_notification(journal, icon);
        QCOMPARE(model->notification_count(journal), 2);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.first().at(0).toModelIndex(), model->index_of(journal, 0));
        QCOMPARE(changed.first().at(1).toModelIndex(), model->index_of(journal, 1));
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{sidenav_model::notifications_role});

        const auto listed = model->index_of(journal).data(sidenav_model::notifications_role)
                                .value<sidenav_model::record_notifications_info>();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.first().get(), static_cast<sidenav_model::record_notification*>(counter.get()));

        model->update_notification(journal, 0, [](sidenav_model::notification_ptr& badge) {
            std::static_pointer_cast<sidenav_model::record_counter>(badge)->count = 99;
            return false;
        });
        QCOMPARE(counter->count, 99);
        QCOMPARE(changed.size(), 2);
        model->update_notification(journal, 0, [](sidenav_model::notification_ptr&) { return true; });
        QCOMPARE(changed.size(), 3);
        model->remove_notification(journal, 5);
        model->remove_notification(journal, 0);
        QCOMPARE(model->notification_count(journal), 1);
        QCOMPARE(model->notification_count(tag(node_tag::journal, 9)), 0);
        QCOMPARE(changed.size(), 4);
    }

    void look_ups()
    {
        QCOMPARE(model->find_tag(node_tag::cameras_element,
                                 [](const QString& name, const QVariant&) { return name != QStringLiteral("Двор"); }),
                 tag(node_tag::cameras_element, 101));
        QCOMPARE(model->find_tag(node_tag::cameras_element, [](const QString&, const QVariant&) { return true; }),
                 tag());
        QCOMPARE(model->find_tag(node_tag::cameras_element, {}), tag());
        const auto cameras = model->named_data_of_type(node_tag::cameras_element);
        QCOMPARE(cameras.size(), 3);
        QCOMPARE(cameras.at(2).first, QStringLiteral("Дверь склада"));
        QCOMPARE(sidenav_model::collect_nodes(sidenav_model::node_of(model->index_of(cameras_root)),
                                              node_tag::cameras_dir)
                     .size(),
                 2);
        QCOMPARE(model->common_views_index(), model->index_of(common_root));
        QCOMPARE(model->private_views_index().row(), 2);
        QVERIFY(!model->index_of(common_root, 3).isValid());
        const QModelIndex yard = model->index_of(tag(node_tag::cameras_element, 101), 2);
        QCOMPARE(yard.row(), 1);
        QCOMPARE(yard.parent(), model->index_of(tag(node_tag::cameras_dir, 10), 2));
        QCOMPARE(model->rowCount(model->index_of(tag(node_tag::cameras_dir, 10), 1)), 2);
        QVERIFY(!model->index(0, 0, yard).isValid());
        QVERIFY(model->index(0, 0, model->index_of(common_root)).isValid());
    }

    void records_and_group_pickers()
    {
        // Groups A (with subgroup B) and C, views only inside them.
        model->remove_common_view_node(common_root);
        model->add_common_views({make(node_tag::common_views_dir, 11, QStringLiteral("A"), QVariant(),
                                      {make(node_tag::common_views_element, 21, QStringLiteral("a")),
                                       make(node_tag::common_views_dir, 12, QStringLiteral("B"), QVariant(),
                                            {make(node_tag::common_views_element, 22, QStringLiteral("b"))})}),
                                 make(node_tag::common_views_dir, 13, QStringLiteral("C"), QVariant(),
                                      {make(node_tag::common_views_element, 23, QStringLiteral("c"))})},
                                common_root);
        const auto pickers = model->view_group_records(1);
        QCOMPARE(pickers.size(), 1);
        const record& common = pickers.first();
        QCOMPARE(common.tag, common_root);
        QCOMPARE(common.name, QStringLiteral("Общие виды"));
        QStringList entries;
        for (const record& r : common.children) {
            entries << r.tag.to_string() + QLatin1Char(' ') + r.name;
            for (const record& inner : r.children)
                entries << QStringLiteral("  ") + inner.tag.to_string() + QLatin1Char(' ') + inner.name;
        }
        QCOMPARE(entries,
                 (QStringList{"2:0 В основную группу", "3:11 A", "  3:11 В эту группу", "  3:12 B", "3:13 C"}));
        QCOMPARE(model->view_group_records(0).size(), 2);
        QCOMPARE(model->view_group_records(2).first().children.size(), 2); // main group and "Моя папка"
        QVERIFY(model->view_group_records(3).isEmpty());

        const auto maps = model->map_group_records();
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps.first().name, QStringLiteral("В основную группу"));
        QCOMPARE(maps.first().tag, maps_root);

        const auto views = model->view_records(0);
        QCOMPARE(views.size(), 4);
        QCOMPARE(views.first().children.at(1).children.first().name, QStringLiteral("b"));
        QCOMPARE(model->view_records(2).size(), 2);
        QCOMPARE(model->map_element_records().size(), 1);
        QCOMPARE(model->map_element_records().first().tag, tag(node_tag::maps_and_plans_map, 9));
    }

    void has_changes_while_editing()
    {
        QVERIFY(!model->has_changes());
        model->end_edit(); // nothing to drop
        model->begin_edit();
        QVERIFY(model->editing());
        QVERIFY(!model->has_changes());
        const tag group(node_tag::common_views_dir, 1);
        model->move_or_copy_view(tag(node_tag::common_views_element, 1), group, false, 3);
        QVERIFY(!model->has_changes()); // the same children, in another order
        model->begin_edit();            // keeps the first snapshot
        model->move_view_to_group(tag(node_tag::common_views_element, 1), private_root);
        QVERIFY(model->has_changes());
        model->end_edit();
        QVERIFY(!model->editing());
        QVERIFY(!model->has_changes());
        QCOMPARE(model->index_of(tag(node_tag::common_views_element, 1)).parent(), model->index_of(private_root));

        // A restore without a snapshot is no reset.
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        model->restore_snapshot();
        QCOMPARE(reset.size(), 0);
    }

    void restore_puts_the_tree_back()
    {
        const tag view(node_tag::common_views_element, 2);
        const QStringList before = tree_text(*model);
        model->begin_edit();
        model->rename(view, QStringLiteral("Новое имя"));
        model->remove_node(tag(node_tag::cameras_dir, 11), false);
        model->copy_to_group(tag(node_tag::private_views_element, 8), private_root);
        QVERIFY(model->has_changes());
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        model->restore_snapshot();
        QCOMPARE(reset.size(), 1);
        QVERIFY(!model->editing());
        QCOMPARE(tree_text(*model), before);
        QCOMPARE(model->index_of(view).data().toString(), QStringLiteral("B"));
        // The restored tree works as before: loading, removing, finding.
        model->add_common_views({make(node_tag::common_views_element, 50, QStringLiteral("Новый"))}, common_root);
        QCOMPARE(model->index_of(tag(node_tag::common_views_element, 50)).parent(), model->common_views_index());
        model->remove_maps_and_plans(false, true);
        QVERIFY(!model->contains(tag(node_tag::maps_and_plans_plan, 40)));
        QVERIFY(model->contains(tag(node_tag::maps_and_plans_map, 9)));
    }

    // After a restore every root pointer names a node of the restored tree: the PACS
    // root made before the edit is the restored one, one made during it is gone.
    void restore_rebinds_every_root_data()
    {
        QTest::addColumn<bool>("pacs_before_edit");
        QTest::newRow("PACS root made before the edit") << true;
        QTest::newRow("PACS root made during the edit") << false;
    }

    void restore_rebinds_every_root()
    {
        QFETCH(bool, pacs_before_edit);
        const tag view(node_tag::common_views_element, 2);
        if (pacs_before_edit)
            model->ensure_pacs_root();
        model->begin_edit();
        if (!pacs_before_edit)
            model->ensure_pacs_root();
        model->rename(view, QStringLiteral("Новое имя"));
        QVERIFY(model->has_changes());
        model->restore_snapshot();
        QCOMPARE(model->index_of(view).data().toString(), QStringLiteral("B"));
        QCOMPARE(model->contains(pacs_root), pacs_before_edit);

        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        model->ensure_pacs_root();
        QCOMPARE(inserted.size(), pacs_before_edit ? 0 : 1);
        QCOMPARE(child_names(*model).size(), 7);
        QCOMPARE(child_names(*model).last(), QStringLiteral("СКУД"));
        model->add_pacs_reports({make(node_tag::tm_report, 5, QStringLiteral("Проходы"))}, pacs_root);
        QCOMPARE(child_names(*model, model->index_of(pacs_root)), QStringList{QStringLiteral("Проходы")});
        model->ensure_pacs_root();
        QCOMPARE(child_names(*model).size(), 7);

        // The camera index holds the restored nodes: both nodes of camera 5 change.
        const QModelIndex door = model->index_of(tag(node_tag::cameras_element, 100));
        const QModelIndex store = model->index_of(tag(node_tag::cameras_element, 102));
        const qint64 before = door.data(Qt::DecorationRole).value<QIcon>().cacheKey();
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->mark_unavailable_cameras({common::camera::ident(QString(), 5)});
        QCOMPARE(changed.size(), 2);
        QVERIFY(door.data(Qt::DecorationRole).value<QIcon>().cacheKey() != before);
        QCOMPARE(store.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 door.data(Qt::DecorationRole).value<QIcon>().cacheKey());
    }

private:
    main_server server;
    testsupport::temp_dir settings_dir;
    std::unique_ptr<settings::manager> settings;
    std::unique_ptr<sidenav_model> model;
};

VELUNAR_TEST(sidenav_model_test)
#include "test_sidenav_model.moc"
