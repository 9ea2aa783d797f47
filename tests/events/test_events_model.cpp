#include "events/events_model.h"
#include "events/events_proxy.h"
#include "support/test_support.h"

#include <QtGui/QBrush>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

namespace {

using record = models::events::record;
using ident = db::events::ident;

record make(const QString& server, quint64 id, bool highlighted = false)
{
    record row;
    row.ident = ident{server, id};
    row.time = QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0)).addSecs(static_cast<qint64>(id));
    row.camera_name = QStringLiteral("Камера %1").arg(id);
    row.server_name = server.isEmpty() ? QStringLiteral("main.host") : server + QStringLiteral(".host");
    row.highlighted = highlighted;
    return row;
}

// The idents of the rows, top to bottom.
QList<ident> idents(const QAbstractItemModel& model)
{
    QList<ident> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 3).data(models::events::ident_role).value<ident>();
    return result;
}

} // namespace

Q_DECLARE_METATYPE(QList<models::events::record>)

class events_model_test : public QObject
{
    Q_OBJECT

private slots:
    void add_records_data()
    {
        QTest::addColumn<QList<record>>("present");
        QTest::addColumn<QList<record>>("batch");
        QTest::addColumn<bool>("skip_existing");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("inserted_rows");
        QTest::addColumn<bool>("highlighted");
        const record a = make(QString(), 1);
        const record b = make(QString(), 2);
        const record c_live = make(QStringLiteral("s2"), 3, true);
        QTest::newRow("new one beside a present one")
            << QList<record>{b} << QList<record>{a, b} << true << true << QList<int>{1} << false;
        QTest::newRow("empty batch") << QList<record>{b} << QList<record>{} << true << true << QList<int>{} << false;
        QTest::newRow("refused: present ident without skipping")
            << QList<record>{b} << QList<record>{a, b} << false << false << QList<int>{} << false;
        QTest::newRow("all new without skipping")
            << QList<record>{} << QList<record>{a, b} << false << true << QList<int>{0, 1} << false;
        QTest::newRow("highlighted record beside skipped ones")
            << QList<record>{a, b} << QList<record>{a, c_live, b} << true << true << QList<int>{2} << true;
    }

    void add_records()
    {
        QFETCH(QList<record>, present);
        QFETCH(QList<record>, batch);
        QFETCH(bool, skip_existing);
        QFETCH(bool, result);
        QFETCH(QList<int>, inserted_rows);
        QFETCH(bool, highlighted);
        models::events model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.add_records(present, true));
        QList<int> inserted;
        int insertions = 0;
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
            ++insertions;
            for (int row = first; row <= last; ++row)
                inserted << row;
        });
        QCOMPARE(model.add_records(batch, skip_existing), result);
        QCOMPARE(inserted, inserted_rows);
        // The new rows of a list go in with one insertion.
        QCOMPARE(insertions, inserted_rows.isEmpty() ? 0 : 1);
        QCOMPARE(model.rowCount(), present.size() + inserted_rows.size());
        QCOMPARE(model.has_highlighted(), highlighted);
        for (const record& row : batch) {
            if (result)
                QVERIFY(model.contains(row.ident));
        }
    }

    // Roles and headers as the delegates, menus and export read them.
    void roles_and_headers()
    {
        models::events model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        record big = make(QStringLiteral("{a1b2}"), 10000000000000000000ULL);
        big.time = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        big.camera = 12;
        big.subject = models::events::bookmark_subject;
        big.author = 7;
        big.icon = QIcon(QStringLiteral(":svg/bookmark.svg"));
        QVERIFY(model.add_records({big}, true));

        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("2024.03.05, 07:08:09"));
        QCOMPARE(model.index(0, 0).data(models::events::value_role).toDateTime(), big.time);
        QCOMPARE(model.index(0, 1).data(models::events::value_role), QVariant(12));
        const QVariant number = model.index(0, 2).data(models::events::value_role);
        QCOMPARE(number.userType(), static_cast<int>(QMetaType::ULongLong));
        QCOMPARE(number.value<quint64>(), 10000000000000000000ULL);
        QVERIFY(!model.index(0, 3).data(models::events::value_role).isValid());
        const QVariant id = model.index(0, 5).data(models::events::ident_role);
        QCOMPARE(QMetaType::typeName(id.userType()), "db::events::ident");
        QCOMPARE(id.value<ident>(), big.ident);
        QCOMPARE(model.index(0, 4).data(models::events::subject_role).toInt(), 215);
        QCOMPARE(model.index(0, 4).data(models::events::author_role).toInt(), 7);
        for (int column : {0, 1, 3, 4, 5})
            QVERIFY2(!model.index(0, column).data(Qt::DecorationRole).isValid(), qPrintable(QString::number(column)));
        QVERIFY(model.index(0, 2).data(Qt::DecorationRole).canConvert<QIcon>());
        QCOMPARE(model.index(0, 2).data().toString(), QString());
        QCOMPARE(model.index(0, 5).data().toString(), QString());
        QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());

        const QStringList headers{QStringLiteral("Дата и время"), QStringLiteral("Камера"), QString(),
                                  QStringLiteral("Тип события"), QStringLiteral("Описание"), QString()};
        for (int column = 0; column < headers.size(); ++column) {
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers.at(column));
            QVERIFY(!model.headerData(column, Qt::Vertical).isValid());
            QVERIFY(!model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).isValid());
        }

        const record absent = model.record_of(ident{QStringLiteral("x"), 5});
        QCOMPARE(absent.camera_name, QStringLiteral("<Без имени>"));
        QCOMPARE(absent.subject_name, QStringLiteral("<Без имени>"));
        QCOMPARE(absent.server_name, QString());
        QCOMPARE(absent.ident.id, quint64(0));
        QVERIFY(!model.index_of(ident{QStringLiteral("x"), 5}).isValid());
        QCOMPARE(model.index_of(big.ident), model.index(0, 0));
    }

    void show_servers_and_description()
    {
        models::events model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.add_records({make(QString(), 1), make(QStringLiteral("s2"), 2)}, true));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.set_show_servers(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 1));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 1));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("main.host / Камера 1"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("s2.host / Камера 2"));
        model.set_show_servers(true);
        QCOMPARE(changed.size(), 1);
        model.set_show_servers(false);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Камера 2"));

        QVERIFY(model.set_description(ident{QStringLiteral("s2"), 2}, QStringLiteral("заметка")));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.at(2).at(0).toModelIndex(), model.index(1, 4));
        QCOMPARE(model.index(1, 4).data().toString(), QStringLiteral("заметка"));
        QCOMPARE(model.record_of(ident{QStringLiteral("s2"), 2}).description, QStringLiteral("заметка"));
        QVERIFY(!model.set_description(ident{QStringLiteral("s2"), 9}, QStringLiteral("нет")));
    }

    // The event added last per server, by insertion order rather than number.
    void last_ids_and_removal()
    {
        models::events model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.add_records({make(QString(), 30), make(QString(), 29), make(QStringLiteral("s2"), 7),
                                   make(QString(), 31)},
                                  true));
        QCOMPARE(model.last_ids(), (QMap<QString, quint64>{{QString(), 31}, {QStringLiteral("s2"), 7}}));
        QVERIFY(model.remove_record(ident{QStringLiteral("s2"), 7}));
        QCOMPARE(model.last_ids(), (QMap<QString, quint64>{{QString(), 31}}));
        QVERIFY(!model.remove_record(ident{QStringLiteral("s2"), 7}));
        QVERIFY(model.remove_record(ident{QString(), 31}));
        QCOMPARE(model.last_ids(), (QMap<QString, quint64>{{QString(), 29}}));
        QCOMPARE(idents(model), (QList<ident>{{QString(), 30}, {QString(), 29}}));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.last_ids().isEmpty());
    }

    // The newest rows stay (by time, the same second by number), whatever their
    // place; the rest go in runs, the servers' lists and lowest numbers follow.
    void keep_newest()
    {
        models::events model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        record same_second = make(QStringLiteral("s2"), 3);
        same_second.time = make(QString(), 40).time;
        QVERIFY(model.add_records({make(QString(), 10), make(QString(), 50, true), make(QStringLiteral("s2"), 5),
                                   make(QString(), 20), make(QString(), 40), same_second, make(QString(), 60)},
                                  true));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.keep_newest(3);
        QCOMPARE(idents(model), (QList<ident>{{QString(), 50}, {QString(), 40}, {QString(), 60}}));
        QCOMPARE(removed.size(), 3); // rows 5, 3 to 2, 0
        QVERIFY(!model.contains(ident{QStringLiteral("s2"), 3}));
        QCOMPARE(model.last_ids(), (QMap<QString, quint64>{{QString(), 60}}));
        QCOMPARE(model.lowest_ids(), (QMap<QString, quint64>{{QString(), 40}}));
        QVERIFY(model.has_highlighted());
        model.keep_newest(5);
        QCOMPARE(model.rowCount(), 3);
        model.keep_newest(1);
        QCOMPARE(idents(model), (QList<ident>{{QString(), 60}}));
        QVERIFY(!model.has_highlighted());
    }

    void highlight()
    {
        models::events model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.add_records({make(QString(), 1), make(QString(), 2, true), make(QString(), 3, true)}, true));
        QCOMPARE(model.index(1, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(QStringLiteral("#333436")));
        QVERIFY(model.remove_record(ident{QString(), 3}));
        QVERIFY(model.has_highlighted());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.clear_highlight();
        QVERIFY(!model.has_highlighted());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 3));
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::BackgroundRole});
        QVERIFY(!model.index(1, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.record_of(ident{QString(), 2}).highlighted);
    }

    void sorted_newest_first()
    {
        models::events model;
        record february = make(QString(), 1);
        february.time = QDateTime(QDate(2024, 2, 28), QTime(23, 59, 59));
        record march = make(QString(), 2);
        march.time = QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1));
        record january = make(QString(), 3);
        january.time = QDateTime(QDate(2024, 1, 9), QTime(10, 0, 0));
        QVERIFY(model.add_records({february, march, january}, true));
        models::events_proxy proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&model);
        proxy.sort(0, Qt::DescendingOrder);
        QCOMPARE(idents(proxy), (QList<ident>{{QString(), 2}, {QString(), 1}, {QString(), 3}}));
    }
};

VELUNAR_TEST(events_model_test)
#include "test_events_model.moc"
