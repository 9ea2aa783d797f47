#include "core/logs/record.h"
#include "common/camera/data.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VZoneControl.h"
#include "support/test_support.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

namespace {

using kind = common::grid::data_struct;

QStringList messages_since(qint64 id, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, category))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

// Sends a drop of the given entries to the cell; whether the cell accepted it.
bool drop(VGridWidget& cell, const QMap<QString, QByteArray>& entries)
{
    QMimeData mime;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        mime.setData(it.key(), it.value());
    QDropEvent event(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The application hands drops only to the target of a running drag: deliver it directly.
    static_cast<QObject&>(cell).event(&event);
    return event.isAccepted();
}

// A cell with nothing of its own: the base's drag and drop alone.
class plain_cell : public VGridWidget
{
public:
    plain_cell()
        : VGridWidget(kind::player, logs::category::player)
    {
    }
    common::view_cell data() const override { return common::view_cell(); }
    bool open(const storage::entry_key& key, std::shared_ptr<kind>) override
    {
        m_key = key;
        return true;
    }
};

// A cell of each kind, as the grid makes them.
std::unique_ptr<VGridWidget> make_cell(int type)
{
    switch (type) {
    case kind::map: return std::make_unique<VGridMap>();
    case kind::plan: return std::make_unique<VGridPlan>();
    case kind::quick_player: return std::make_unique<VGridQuickPlayer>();
    case kind::zone_control: return std::make_unique<VZoneControl>();
    default: return std::make_unique<VGridPlayer>();
    }
}

// Content a cell of that kind opens.
std::shared_ptr<kind> content_of(int type)
{
    switch (type) {
    case kind::map: return std::make_shared<VGridMap::map_data_struct>(QStringLiteral("[[1,2],[3,4]]"));
    case kind::plan: return std::make_shared<VGridPlan::plan_data_struct>(QStringLiteral("Этаж"), QStringLiteral("/p/1"));
    case kind::player:
    case kind::quick_player: return std::make_shared<VGridPlayer::player_data_struct>();
    default: return std::make_shared<kind>(type);
    }
}

int log_category_of(int type)
{
    switch (type) {
    case kind::map: return logs::category::map;
    case kind::plan: return logs::category::plan;
    case kind::zone_control: return logs::category::zones;
    default: return logs::category::player;
    }
}

bool drag_enter(VGridWidget& cell, const QMap<QString, QByteArray>& entries)
{
    QMimeData mime;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        mime.setData(it.key(), it.value());
    QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(&cell, &event);
    return event.isAccepted();
}

} // namespace

class grid_widget_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { register_grid_widget_meta_types(); }

    void drops_of_storage_keys_data()
    {
        QTest::addColumn<bool>("edit_mode");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("dropped");      // key text of data_dropped; empty: none
        QTest::addColumn<QString>("message");      // a record the drop must write

        QTest::newRow("camera") << true << QByteArray("main/camera/5") << true << "main/camera/5"
                                << "Replacing основной/камера/0 with основной/камера/5 for slot 2";
        QTest::newRow("only the first key") << true << QByteArray("main/map/3,main/camera/5") << true
                                            << "main/map/3" << "";
        QTest::newRow("plan") << true << QByteArray("main/plan/4") << true << "main/plan/4" << "";
        QTest::newRow("quick player") << true << QByteArray("main/quick_player/1") << true
                                      << "main/quick_player/1" << "";
        QTest::newRow("zone control") << true << QByteArray("main/zone_control/1") << true
                                      << "main/zone_control/1" << "";
        QTest::newRow("common view") << true << QByteArray("main/common_view/7") << false << "" << "";
        QTest::newRow("private view") << true << QByteArray("main/private_view/7") << false << "" << "";
        QTest::newRow("invalid first key") << true << QByteArray(",main/camera/5") << false << ""
                                           << "Invalid data storage key";
        QTest::newRow("not in edit mode") << false << QByteArray("main/camera/5") << false << ""
                                          << "Not in edit mode";
    }

    void drops_of_storage_keys()
    {
        QFETCH(bool, edit_mode);
        QFETCH(QByteArray, keys);
        QFETCH(bool, accepted);
        QFETCH(QString, dropped);
        QFETCH(QString, message);

        plain_cell cell;
        cell.set_slot(2);
        cell.open(storage::entry_key(QString(), storage::camera, 0), std::make_shared<kind>(kind::player));
        cell.set_edit_mode(edit_mode);
        QList<storage::entry> received;
        connect(&cell, &VGridWidget::data_dropped, [&](const storage::entry& e) { received.append(e); });
        QSignalSpy replaced(&cell, &VGridWidget::replace_widget);

        const qint64 mark = testsupport::journal_mark();
        QCOMPARE(drop(cell, {{QString::fromLatin1(VGridWidget::storage_keys_mime), keys}}), accepted);
        // Emitted inside the drop handler, before it returned.
        QCOMPARE(received.size(), dropped.isEmpty() ? 0 : 1);
        if (!dropped.isEmpty()) {
            QCOMPARE(received.first().key.to_string(), dropped);
            const auto data = std::dynamic_pointer_cast<common::camera::data>(received.first().data);
            if (received.first().key.type == storage::camera) {
                QVERIFY(data);
                QCOMPARE(*data, common::camera::data(false, false, false, common::camera::angle::none));
            } else {
                QVERIFY(!received.first().data);
            }
        }
        if (!message.isEmpty())
            QVERIFY2(messages_since(mark, logs::category::player).contains(message),
                     qPrintable(messages_since(mark, logs::category::player).join(" | ")));
        QCoreApplication::processEvents();
        QCOMPARE(replaced.size(), 0);
    }

    void a_dropped_cell_is_swapped_after_the_drop_returned()
    {
        plain_cell cell;
        cell.set_slot(1);
        cell.set_edit_mode(true);
        QSignalSpy replaced(&cell, &VGridWidget::replace_widget);
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(drop(cell, {{QStringLiteral("slot"), QByteArray("4")}}));
        QCOMPARE(replaced.size(), 0);
        QVERIFY(messages_since(mark, logs::category::player).contains(QStringLiteral("Being replaced from slot 4")));
        QTRY_COMPARE_WITH_TIMEOUT(replaced.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(replaced.first().at(0).value<VGridWidget*>(), static_cast<VGridWidget*>(&cell));
        QCOMPARE(replaced.first().at(1).toUInt(), 4u);

        // Onto itself: refused on entry and on drop.
        QVERIFY(!drop(cell, {{QStringLiteral("slot"), QByteArray("1")}}));
        QVERIFY(!drag_enter(cell, {{QStringLiteral("slot"), QByteArray("1")}}));
        QVERIFY(drag_enter(cell, {{QStringLiteral("slot"), QByteArray("0")}}));
        QCoreApplication::processEvents();
        QCOMPARE(replaced.size(), 1);
    }

    void a_cell_without_a_slot_is_no_target_for_its_own_drag()
    {
        plain_cell cell;
        QCOMPARE(cell.slot(), -1);
        QVERIFY(!drag_enter(cell, {{QStringLiteral("slot"), QByteArray("4294967295")}}));
        // Anything else may enter; the drop decides.
        QVERIFY(drag_enter(cell, {{QStringLiteral("text/plain"), QByteArray("x")}}));
    }

    void open_refuses_null_and_wrong_data_data()
    {
        QTest::addColumn<int>("cell_type");
        QTest::addColumn<int>("data_type"); // -1: null data
        QTest::addColumn<QString>("message");
        QTest::newRow("map into player") << int(kind::player) << int(kind::map)
                                         << "Wrong data type: supplied map for player, won't open";
        QTest::newRow("null into player") << int(kind::player) << -1
                                          << "Wrong data type: supplied invalid for player, won't open";
        QTest::newRow("map into quick player") << int(kind::quick_player) << int(kind::map)
                                               << "Wrong data type: supplied map for quick player, won't open";
        QTest::newRow("plan into map") << int(kind::map) << int(kind::plan)
                                       << "Wrong data type: supplied plan for map, won't open";
        QTest::newRow("player into plan") << int(kind::plan) << int(kind::player)
                                          << "Wrong data type: supplied player for plan, won't open";
    }

    void open_refuses_null_and_wrong_data()
    {
        QFETCH(int, cell_type);
        QFETCH(int, data_type);
        QFETCH(QString, message);
        std::unique_ptr<VGridWidget> cell = make_cell(cell_type);
        const storage::entry_key first(QString(), storage::camera, 9);
        // A player without a camera keeps what it was given but starts nothing (false).
        cell->open(first, content_of(cell_type));
        QCOMPARE(cell->key(), first);
        const auto first_data = cell->cell_data();
        QVERIFY(first_data);

        const qint64 mark = testsupport::journal_mark();
        const auto data = data_type < 0 ? nullptr : content_of(data_type);
        QVERIFY(!cell->open(storage::entry_key(QString(), storage::camera, 10), data));
        QVERIFY2(messages_since(mark, log_category_of(cell_type)).contains(message),
                 qPrintable(messages_since(mark, log_category_of(cell_type)).join(" | ")));
        QCOMPARE(cell->key(), first);
        QCOMPARE(cell->cell_data(), first_data);
    }
};

VELUNAR_TEST(grid_widget_test)
#include "test_grid_widget.moc"
