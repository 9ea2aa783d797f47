#include "../app/startup/modal_answers.h"
#include "alarm_monitor_fixture.h"
#include "core/logs/record.h"
#include "core/utils/constants.h"
#include "db/events/manager.h"
#include "events/camera_events_model.h"
#include "events/camera_events_proxy.h"
#include "events/notifications.h"
#include "settings/manager.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

using alarmtest::filter;
using model = models::camera_events;
using filter_list = common::alarm_monitor::filter_list;
using rule = settings::structures::event_notification;

namespace {

db::events::event_subject subject(int id, const QString& name, const common::camera::ident_list& cameras)
{
    db::events::event_subject s;
    s.id = id;
    s.name = name;
    s.cameras = cameras;
    return s;
}

common::camera::ident main_camera(uint id)
{
    return common::camera::ident(QString(), id);
}

// Subject 100 with cameras 1, 2, 3 of the main server.
QMap<int, db::events::event_subject> three_cameras()
{
    return {{100, subject(100, "Тревога", {main_camera(1), main_camera(2), main_camera(3)})}};
}

QStringList model_warnings(qint64 mark)
{
    return alarmtest::warnings_since(mark, logs::category::models);
}

int state(const model& m, const QModelIndex& index, int column)
{
    return m.index(index.row(), column, index.parent()).data(Qt::CheckStateRole).toInt();
}

rule notification(uint camera, bool enabled, bool sound, bool popup, bool journal)
{
    rule r;
    r.subject = 100;
    r.camera = main_camera(camera);
    r.enabled = enabled;
    r.sound = sound;
    r.popup = popup;
    r.journal = journal;
    return r;
}

} // namespace

class camera_events_model_test : public QObject
{
    Q_OBJECT

    alarmtest::servers servers;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
    }

    // Ids from 1: a subject without cameras and a camera of an unregistered
    // server use one up each and make no row.
    void ids_and_rows()
    {
        const common::camera::ident stray(QStringLiteral("{nowhere}"), 3);
        model m(nullptr, model::priority);
        const qint64 mark = testsupport::journal_mark();
        m.load_data({{100, subject(100, "Тревога", {main_camera(1), main_camera(2)})},
                     {101, subject(101, "Дым", {})},
                     {102, subject(102, "Звонок", {main_camera(1), stray})}});
        QCOMPARE(model_warnings(mark), QStringList{QStringLiteral("Unavailable server for %1").arg(stray.to_string())});
        QCOMPARE(m.rowCount(), 2);
        QVERIFY(!m.record_of(4));
        QVERIFY(!m.record_of(7));
        QCOMPARE(m.record_of(5)->text, QStringLiteral("Звонок"));
        QCOMPARE(m.record_of(6)->parent_id, 5u);
        QCOMPARE(m.record_of(5)->children, (QList<uint>{6}));
        QCOMPARE(m.record_of(3)->data.value<common::camera::ident>(), main_camera(2));

        const QModelIndex first = m.index(0, 0);
        QCOMPARE(first.data().toString(), QStringLiteral("  Тревога"));
        QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("  Тревога"));
        QCOMPARE(m.index(1, 0, first).data().toString(), QStringLiteral("  Камера 2"));
        QVERIFY(!m.index(1, 2, first).data().isValid());
        QCOMPARE(m.index(1, 2, first).data(Qt::SizeHintRole).toSize(), QSize(0, 28));
        const QVariant row = m.index(1, 3, first).data(model::record_role);
        QCOMPARE(QMetaType::typeName(row.userType()), "models::camera_events::record_ptr");
        QCOMPARE(row.value<model::record_ptr>()->id, 3u);
        QVERIFY(m.flags(first) & Qt::ItemIsAutoTristate);
        QVERIFY(!(m.flags(m.index(0, 0, first)) & Qt::ItemIsAutoTristate));
    }

    void headers()
    {
        model priorities(nullptr, model::priority);
        QCOMPARE(priorities.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Камера"));
        for (int section = 1; section <= 3; ++section) {
            QVERIFY(!priorities.headerData(section, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().isNull());
            QVERIFY(!priorities.headerData(section, Qt::Horizontal).isValid());
        }
        QVERIFY(!priorities.headerData(0, Qt::Vertical).isValid());
        model targets(nullptr, model::targets);
        QStringList texts;
        QStringList tips;
        for (int section = 1; section <= 3; ++section) {
            texts << targets.headerData(section, Qt::Horizontal).toString();
            tips << targets.headerData(section, Qt::Horizontal, Qt::ToolTipRole).toString();
        }
        QCOMPARE(texts, (QStringList{"Звук.", "Вспл.", "Журн."}));
        QCOMPARE(tips, (QStringList{"Звуковое", "Всплывающее", "Журнал"}));
    }

    // With extended debugging names carry their numbers, and the search finds them.
    void extended_debug()
    {
        settings::manager::instance()->set_extended_debug(true);
        notifications::filter_models models(model::priority);
        models.reload();
        settings::manager::instance()->set_extended_debug(false);
        const QModelIndex alarm = models.source->index(0, 0);
        QCOMPARE(alarm.data().toString(), QStringLiteral("  Тревога (100)"));
        QCOMPARE(models.source->index(0, 0, alarm).data().toString(), QStringLiteral("  Вход главный (1)"));
        models.proxy->setFilterFixedString(QStringLiteral("(12)"));
        const QModelIndex shown = models.proxy->index(0, 0);
        QCOMPARE(models.proxy->rowCount(shown), 1);
        QCOMPARE(models.proxy->index(0, 0, shown).data().toString(), QStringLiteral("  Камера 12 (12)"));
    }

    // Every subject stays; cameras only when their name holds the text, in any case.
    void search()
    {
        notifications::filter_models models(model::targets);
        models.reload();
        models.proxy->setFilterFixedString(QStringLiteral("вход"));
        QCOMPARE(models.proxy->rowCount(), 2);
        QStringList alarm;
        const QModelIndex first = models.proxy->index(0, 0);
        for (int row = 0; row < models.proxy->rowCount(first); ++row)
            alarm << models.proxy->index(row, 0, first).data().toString();
        QCOMPARE(alarm, (QStringList{"  Вход главный", "  Служебный ВХОД"}));
        QCOMPARE(models.proxy->rowCount(models.proxy->index(1, 0)), 1);
    }

    // Priorities 0, 0, 2 under one subject: partial in high and low, unchecked in
    // normal, priority -1. Checking high sets all three; unchecking is refused.
    void priorities()
    {
        model m(nullptr, model::priority);
        m.load_data(three_cameras());
        m.load_filter_setup(
            filter_list{filter(100, 1, true, 0), filter(100, 2, true, 0), filter(100, 3, true, 2)});
        const QModelIndex subject = m.index(0, 0);
        QCOMPARE(state(m, subject, 3), int(Qt::PartiallyChecked));
        QCOMPARE(state(m, subject, 1), int(Qt::PartiallyChecked));
        QCOMPARE(state(m, subject, 2), int(Qt::Unchecked));
        QCOMPARE(std::static_pointer_cast<model::priority_record>(m.record_of(1))->priority, -1);
        QCOMPARE(state(m, m.index(2, 0, subject), 1), int(Qt::Checked));

        QVERIFY(m.setData(m.index(0, 3), Qt::Checked, Qt::CheckStateRole));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(state(m, m.index(row, 0, subject), 3), int(Qt::Checked));
        QCOMPARE(state(m, subject, 3), int(Qt::Checked));
        QVERIFY(!m.setData(m.index(0, 3), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(state(m, subject, 3), int(Qt::Checked));
        QVERIFY(!m.setData(m.index(0, 0), Qt::Checked, Qt::EditRole));

        const QList<common::alarm_monitor::event_filter> saved = m.save_priority_filter_setup();
        QCOMPARE(saved.size(), 3);
        for (const auto& f : saved)
            QCOMPARE(f.priority, 0);
    }

    // Unchecking a subject unchecks its cameras; unchecked rows lose columns 1 to 3.
    void unchecking_a_subject()
    {
        model m(nullptr, model::priority);
        m.load_data(three_cameras());
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(m.setData(m.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(changes.size(), 4);
        const QModelIndex subject = m.index(0, 0);
        QCOMPARE(state(m, subject, 0), int(Qt::Unchecked));
        for (int row = 0; row < 3; ++row) {
            const QModelIndex camera = m.index(row, 0, subject);
            QCOMPARE(state(m, camera, 0), int(Qt::Unchecked));
            QVERIFY(m.flags(camera) & Qt::ItemIsEnabled);
            for (int column = 1; column <= 3; ++column)
                QVERIFY(!(m.flags(m.index(row, column, subject)) & Qt::ItemIsEnabled));
        }
        QVERIFY(m.setData(m.index(1, 0, subject), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(state(m, subject, 0), int(Qt::PartiallyChecked));
        QVERIFY(m.flags(m.index(1, 2, subject)) & Qt::ItemIsEnabled);
    }

    void empty_load_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("states"); // columns 0 to 3 of a camera row
        QTest::newRow("priority: enabled at normal") << int(model::priority)
                                                     << QList<int>{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
        QTest::newRow("targets: enabled, journal only")
            << int(model::targets) << QList<int>{Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Checked};
    }

    void empty_load()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, states);
        model m(nullptr, model::mode(mode));
        m.load_data(three_cameras());
        if (mode == model::priority)
            m.load_filter_setup(filter_list());
        else
            m.load_filter_setup(QList<rule>());
        const QModelIndex subject = m.index(0, 0);
        for (int row = 0; row < 3; ++row) {
            QList<int> shown;
            for (int column = 0; column < 4; ++column)
                shown << state(m, m.index(row, 0, subject), column);
            QCOMPARE(shown, states);
        }
    }

    // A camera named twice saves once, with the later values; the other mode's list
    // changes nothing.
    void saving()
    {
        model m(nullptr, model::priority);
        m.load_data(three_cameras());
        m.load_filter_setup(filter_list{filter(100, 1, true, 0), filter(100, 1, false, 2), filter(100, 9, true, 0),
                                        filter(555, 1, true, 0)});
        const QList<common::alarm_monitor::event_filter> saved = m.save_priority_filter_setup();
        QCOMPARE(saved.size(), 3);
        QCOMPARE(saved.at(0), filter(100, 1, false, 2));
        QCOMPARE(saved.at(1), filter(100, 2, true, 1));

        const qint64 mark = testsupport::journal_mark();
        m.load_filter_setup(QList<rule>{notification(2, false, true, true, true)});
        QVERIFY(m.save_targets_filter_setup().isEmpty());
        QCOMPARE(m.save_priority_filter_setup(), saved);
        QCOMPARE(model_warnings(mark), (QStringList{"Wrong mode", "Wrong mode"}));
    }

    void load_warnings()
    {
        model m(nullptr, model::priority);
        m.load_data(three_cameras());
        const qint64 mark = testsupport::journal_mark();
        m.load_filter_setup(filter_list{filter(100, 9, true, 0), filter(555, 1, true, 0)});
        QCOMPARE(model_warnings(mark),
                 (QStringList{QStringLiteral("Unable to load filter record: unavailable camera %1")
                                  .arg(main_camera(9).to_string()),
                              "Unable to load filter record: unavailable subject ID 555"}));
    }

    // Targets: the subject row shows the AND of its cameras' flags.
    void targets()
    {
        model m(nullptr, model::targets);
        m.load_data(three_cameras());
        m.load_filter_setup(QList<rule>{notification(1, true, true, false, true), notification(2, true, true, true, true),
                                        notification(3, false, true, false, false)});
        const auto subject_row = std::static_pointer_cast<model::targets_record>(m.record_of(1));
        QVERIFY(subject_row->sound);
        QVERIFY(!subject_row->popup);
        QVERIFY(!subject_row->journal);
        const QModelIndex subject = m.index(0, 0);
        QCOMPARE(state(m, subject, 1), int(Qt::Checked));
        QCOMPARE(state(m, subject, 2), int(Qt::PartiallyChecked));
        QCOMPARE(state(m, subject, 0), int(Qt::PartiallyChecked));
        QVERIFY(m.setData(m.index(0, 2), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(state(m, subject, 2), int(Qt::Checked));
        const QList<rule> saved = m.save_targets_filter_setup();
        QCOMPARE(saved.size(), 3);
        QVERIFY(saved.at(2).popup && !saved.at(2).enabled && !saved.at(2).journal && saved.at(2).sound);
    }

    // Qt's own checks of the model contract, in both modes, through the proxy too.
    void item_model_contract()
    {
        for (int mode : {int(model::priority), int(model::targets)}) {
            notifications::filter_models models{model::mode(mode)};
            QAbstractItemModelTester source_tester(models.source, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QAbstractItemModelTester proxy_tester(models.proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
            models.reload();
            models.proxy->setFilterFixedString(QStringLiteral("вход"));
            models.source->setData(models.source->index(0, 1), Qt::Checked, Qt::CheckStateRole);
        }
    }

    void sounds()
    {
        alarmtest::played_sounds().clear();
        notifications::play_sound(QString());
        notifications::play_sound(QStringLiteral("/tmp/сирена.wav"));
        QCOMPARE(alarmtest::played_sounds(), (QStringList{utils::alarm_sound_path, "/tmp/сирена.wav"}));

        startup_test::modal_answers answers({"reject"});
        QCOMPARE(notifications::choose_sound_file(QDir::tempPath(), nullptr), QString());
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Выбор файла"));
    }
};

VELUNAR_TEST(camera_events_model_test)
#include "test_camera_events_model.moc"
