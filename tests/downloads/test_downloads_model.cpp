#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/model.h"
#include "settings/manager.h"
#include "support/rich_text_scan.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QTreeView>

using record = downloads::manager::meta_record;
using status = downloads::manager::record_status;
Q_DECLARE_METATYPE(downloads::manager::meta_record)

namespace {

record web_record(const QString& target)
{
    record r;
    r.id = QUuid::createUuid();
    r.status = status::finished;
    r.target = target;
    r.source = QUrl(QStringLiteral("http://127.0.0.1:1/files/a.bin"));
    r.added_ts = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    return r;
}

record clip_record(status state)
{
    record r = web_record(QStringLiteral("/tmp/clips/video-Вход.mp4"));
    r.status = state;
    r.metainfo.archive_date = QDateTime(QDate(2024, 3, 5), QTime(13, 0));
    r.metainfo.archive_duration = 60;
    r.metainfo.camera = common::camera::ident(QString(), 1);
    r.metainfo.camera_name = QStringLiteral("Вход");
    return r;
}

QString cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

} // namespace

class downloads_model_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        testsupport::use_russian_locale();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void progress_text_data()
    {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<float>("percent"); // < 0: from the bytes through a row
        QTest::addColumn<status>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("25 of 200 bytes") << quint64(25) << quint64(200) << -1.0f << status::downloading << QString()
                                         << QStringLiteral("12%");
        QTest::newRow("total 0") << quint64(25) << quint64(0) << -1.0f << status::downloading << QString()
                                 << QStringLiteral("0%");
        QTest::newRow("above 100") << quint64(0) << quint64(0) << 250.0f << status::downloading << QString()
                                   << QStringLiteral("100%");
        QTest::newRow("below 0") << quint64(0) << quint64(0) << -1e9f << status::downloading << QString()
                                 << QStringLiteral("0%");
        QTest::newRow("not a number") << quint64(0) << quint64(0) << std::numeric_limits<float>::quiet_NaN()
                                      << status::downloading << QString() << QStringLiteral("0%");
        QTest::newRow("45.7") << quint64(0) << quint64(0) << 45.7f << status::restarting << QString()
                              << QStringLiteral("45%");
        QTest::newRow("finished") << quint64(1) << quint64(2) << -1.0f << status::finished << QString()
                                  << QStringLiteral("Готово");
        QTest::newRow("error with message") << quint64(1) << quint64(2) << -1.0f << status::error << QStringLiteral("x")
                                            << QStringLiteral("Ошибка: x");
        QTest::newRow("error without message") << quint64(1) << quint64(2) << -1.0f << status::error << QString()
                                               << QStringLiteral("Ошибка");
        // A cancelled download is over, whatever share of it came.
        QTest::newRow("cancelled at 10%") << quint64(1) << quint64(10) << -1.0f << status::cancelled << QString()
                                          << QStringLiteral("Отменено");
    }
    void progress_text()
    {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(float, percent);
        QFETCH(status, state);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        if (percent >= 0 || std::isnan(percent) || percent < -2) {
            QCOMPARE(models::downloads::progress_text(percent, state, message), expected);
            return;
        }
        models::downloads model;
        record r = web_record(QStringLiteral("/tmp/a.bin"));
        r.status = state;
        r.message = message;
        r.bytes_downloaded = done;
        r.bytes_total = total;
        QVERIFY(model.add({r}));
        QCOMPARE(cell(model, 0, 5), expected);
        // set_status_text holds until the next recomputation.
        QVERIFY(model.set_status_text(r.id, QStringLiteral("ждём")));
        QCOMPARE(cell(model, 0, 5), QStringLiteral("ждём"));
        QVERIFY(model.update({r}));
        QCOMPARE(cell(model, 0, 5), expected);
    }

    void clip_texts_data()
    {
        QTest::addColumn<status>("state");
        QTest::addColumn<QString>("file");
        QTest::newRow("added") << status::added << QStringLiteral("Файл подготавливается…");
        QTest::newRow("restarting") << status::restarting << QStringLiteral("Файл скачивается…");
        QTest::newRow("downloading") << status::downloading << QStringLiteral("Файл скачивается…");
        QTest::newRow("cancelled") << status::cancelled << QStringLiteral("Файл не скачан: загрузка отменена");
        QTest::newRow("error") << status::error << QStringLiteral("Файл не скачан: ошибка загрузки");
        QTest::newRow("finished") << status::finished << QStringLiteral("video-Вход.mp4");
    }
    void clip_texts()
    {
        QFETCH(status, state);
        QFETCH(QString, file);
        models::downloads model;
        const record r = clip_record(state);
        QVERIFY(model.add({r}));
        QCOMPARE(cell(model, 0, 0), QStringLiteral("05.03.2024, 12:00:00"));
        QCOMPARE(cell(model, 0, 1), QStringLiteral("Вход, 05.03.2024, 13:00:00 - 05.03.2024, 13:01:00)"));
        QCOMPARE(cell(model, 0, 2), QStringLiteral("Вход"));
        QCOMPARE(cell(model, 0, 3), file);
        QCOMPARE(cell(model, 0, 4), QStringLiteral("05.03.2024, 13:00:00, 1 минута"));
        QCOMPARE(model.data(model.index(0, 0), models::downloads::id_role).toUuid(), r.id);
        QCOMPARE(model.data(model.index(0, 0), models::downloads::finished_role).toBool(), state == status::finished);
    }

    void web_download_texts()
    {
        models::downloads model;
        record r = web_record(QStringLiteral("/tmp/folder/report.pdf"));
        QVERIFY(model.add({r}));
        QCOMPARE(cell(model, 0, 1), r.source.toString());
        QCOMPARE(cell(model, 0, 3), QStringLiteral("report.pdf"));
        QCOMPARE(cell(model, 0, 3, Qt::ToolTipRole), r.target);
        QCOMPARE(cell(model, 0, 4), QStringLiteral(", "));
        QVERIFY(!model.add({r})); // one row per id
        QCOMPARE(model.rowCount(), 1);

        // Missing file: the icon and the tool tip's note.
        QVERIFY(model.data(model.index(0, 3), Qt::DecorationRole).isNull());
        QVERIFY(model.set_file_missing(r.id));
        QVERIFY(model.data(model.index(0, 3), Qt::DecorationRole).value<QIcon>().availableSizes().size() >= 0);
        QVERIFY(!model.data(model.index(0, 3), Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(cell(model, 0, 3, Qt::ToolTipRole), r.target + QStringLiteral("\n\nФайл не найден"));

        // Hidden source: the server's address, nothing once it is gone.
        QString failure;
        if (!db::servers::instance()->find(QString())) {
            QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                                  QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                     qPrintable(failure));
        }
        r.hide_source = true;
        QVERIFY(model.update({r}));
        QCOMPARE(cell(model, 0, 1), QStringLiteral("Данные с сервера 127.0.0.1:%1").arg(server.base_url().port()));
        db::servers::instance()->remove(db::servers::instance()->find(QString())->ident());
        QVERIFY(!db::servers::instance()->find(QString()));
        QVERIFY(model.data(model.index(0, 1), Qt::DisplayRole).isNull());
    }

    // A failure's reason and a file name holding tables nested 5 000 deep (a server's
    // status line, a clip's name): the mouse resting on the state or the file shows
    // them as written (they were guessed HTML, and laying them out overflowed the
    // stack at every start that listed the failed record).
    void hostile_texts_in_tool_tips()
    {
        models::downloads model;
        record failed = clip_record(status::error);
        failed.message = testsupport::nested_tables(QStringLiteral("Ответ"));
        record done = clip_record(status::finished);
        done.id = QUuid::createUuid();
        done.target = QStringLiteral("/tmp/clips/") + testsupport::nested_tables(QStringLiteral("a.mp4"), 50);
        QVERIFY(model.add({failed, done}));
        QTreeView view;
        view.setModel(&model);
        view.resize(1200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const QModelIndex& index : {model.index(model.index_of(failed.id).row(), 5),
                                         model.index(model.index_of(done.id).row(), 3)}) {
            const QRect cell = view.visualRect(index);
            QVERIFY(cell.isValid());
            const QString shown = testsupport::rest_mouse(view.viewport(), cell.center());
            QVERIFY2(!shown.isEmpty(), qPrintable(QString::number(index.column())));
            QVERIFY2(!(shown.contains(QStringLiteral("<table>")) && testsupport::taken_as_rich(shown)),
                     qPrintable(shown.left(100)));
            const QString expected = index.column() == 5 ? QStringLiteral("Ошибка: <b>B</b><table><tr><td>")
                                                         : QStringLiteral("<table><tr><td>a.mp4");
            QVERIFY2(testsupport::read_as(shown).contains(expected), qPrintable(testsupport::read_as(shown).left(100)));
        }
        QCOMPARE(testsupport::rich_outside_texts(QStringLiteral("<table>"), {&view}), QStringList());
    }

    void headers_and_roles()
    {
        models::downloads model;
        const QStringList headers = {QStringLiteral("Добавлено"), QStringLiteral("Источник"), QStringLiteral("Камера"),
                                     QStringLiteral("Файл"), QStringLiteral("Архив"), QStringLiteral("Состояние")};
        for (int i = 0; i < headers.size(); ++i)
            QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), headers.at(i));
        QVERIFY(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isNull());
        QVERIFY(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isNull());
        QVERIFY(model.headerData(6, Qt::Horizontal, Qt::DisplayRole).isNull());

        const record r = web_record(QStringLiteral("/tmp/a.bin"));
        QVERIFY(model.add({r}));
        QCOMPARE(model.data(model.index(0, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor("#0795df"));
        QVERIFY(model.data(model.index(0, 0), models::downloads::unseen_role).toBool());
        QVERIFY(model.mark_seen(model.index(0, 4)));
        QVERIFY(model.data(model.index(0, 2), Qt::ForegroundRole).isNull());
        QVERIFY(!model.mark_seen(QModelIndex()));
        QCOMPARE(model.index_of(r.id), model.index(0, 0));
        QVERIFY(!model.index_of(QUuid::createUuid()).isValid());
    }

    void mark_all_seen_signals_unseen_rows_only()
    {
        models::downloads model;
        for (int i = 0; i < 6; ++i)
            QVERIFY(model.add({web_record(QStringLiteral("/tmp/%1").arg(i))}));
        for (int i : {0, 2, 3, 5})
            QVERIFY(model.mark_seen(model.index(i, 0)));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.mark_all_seen();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 5));
        QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(4, 0));
        QCOMPARE(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{models::downloads::unseen_role});
        changed.clear();
        QVERIFY(model.mark_seen(model.index(1, 0))); // already seen: no signal
        QVERIFY(changed.isEmpty());
    }

    void update_and_remove_stop_at_unknown_id()
    {
        models::downloads model;
        record a = web_record(QStringLiteral("/tmp/a"));
        record b = web_record(QStringLiteral("/tmp/b"));
        record c = web_record(QStringLiteral("/tmp/c"));
        QVERIFY(model.add({a, c}));
        a.target = QStringLiteral("/tmp/a2");
        c.target = QStringLiteral("/tmp/c2");
        QVERIFY(!model.update({a, b, c}));
        QCOMPARE(cell(model, 0, 3), QStringLiteral("a2"));
        QCOMPARE(cell(model, 1, 3), QStringLiteral("c")); // after the unknown id: untouched
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(!model.remove({a.id, b.id, c.id}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index_of(c.id), model.index(0, 0));
        QVERIFY(!model.set_progress(b.id, 5));
        QVERIFY(!model.set_file_missing(b.id));
    }

    void filter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("clips");
        QTest::newRow("all") << 0
                             << QStringList{"Добавлено", "Источник", "Камера", "Файл", "Архив", "Состояние"} << 3
                             << true;
        QTest::newRow("clips") << 1 << QStringList{"Добавлено", "Камера", "Файл", "Архив", "Состояние"} << 1 << true;
        QTest::newRow("other") << 2 << QStringList{"Добавлено", "Источник", "Файл", "Состояние"} << 2 << false;
    }
    void filter()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, headers);
        QFETCH(int, rows);
        QFETCH(bool, clips);
        models::downloads model;
        QVERIFY(model.add({web_record("/tmp/a"), clip_record(status::finished), web_record("/tmp/b")}));
        models::filters::downloads_filter proxy;
        proxy.setSourceModel(&model);
        proxy.set_mode(mode);
        QStringList shown;
        for (int i = 0; i < proxy.columnCount(); ++i)
            shown << proxy.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(shown, headers);
        QCOMPARE(proxy.rowCount(), rows);
        for (int i = 0; mode != 0 && i < proxy.rowCount(); ++i) {
            const auto info = proxy.index(i, 0).data(models::downloads::metainfo_role).value<downloads::manager::metainfo>();
            QCOMPARE(info.camera.is_valid(), clips);
        }
        proxy.set_mode(99);
        QCOMPARE(proxy.rowCount(), 0);
    }

    // Day-first texts would sort 15.01 above 01.02; the times sort the other way.
    void sorts_added_and_archive_by_time()
    {
        models::downloads model;
        record january = clip_record(status::finished);
        january.added_ts = QDateTime(QDate(2024, 1, 15), QTime(10, 0));
        january.metainfo.archive_date = january.added_ts;
        record february = clip_record(status::finished);
        february.added_ts = QDateTime(QDate(2024, 2, 1), QTime(10, 0));
        february.metainfo.archive_date = february.added_ts;
        QVERIFY(model.add({january, february}));
        models::filters::downloads_filter proxy;
        proxy.setSourceModel(&model);
        for (int column : {0, 4}) {
            proxy.sort(column, Qt::DescendingOrder);
            QCOMPARE(proxy.index(0, 0).data(models::downloads::id_role).toUuid(), february.id);
            proxy.sort(column, Qt::AscendingOrder);
            QCOMPARE(proxy.index(0, 0).data(models::downloads::id_role).toUuid(), january.id);
        }
    }
};

VELUNAR_TEST(downloads_model_test)
#include "test_downloads_model.moc"
