#include "app/logs/record.h"
#include "app/utils/manual_clock.h"
#include "grid/VGridPlayer.h"
#include "grid/VVideoRenderer.h"
#include "grid/player_messages.h"
#include "player/player_thread.h"
#include "support/test_support.h"

#include <QtGui/QTextDocument>
#include <QtTest/QtTest>

namespace {

// A player thread that never reads a stream: the test speaks for it through its signals.
class fake_thread : public PlayerThread
{
public:
    explicit fake_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

QStringList messages_since(qint64 id)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, logs::category::player))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

QString shown_text(const QString& rich)
{
    QTextDocument document;
    document.setHtml(rich);
    return document.toPlainText();
}

std::shared_ptr<VGridPlayer::player_data_struct> camera_data(uint id, const QString& name = QStringLiteral("Вход"))
{
    auto data = std::make_shared<VGridPlayer::player_data_struct>();
    data->camera = common::camera::ident(QString(), id);
    data->name = name;
    return data;
}

// A cell on a manual clock whose threads are fakes it counts.
struct cell_fixture {
    utils::manual_clock clock;
    VGridPlayer cell{nullptr, &clock};
    QList<QPointer<fake_thread>> threads;

    cell_fixture()
    {
        cell.set_random_seconds([] { return 0; });
        cell.set_thread_factory([this](const VGridPlayer::player_data_struct& data, QLabel*) {
            auto* thread = new fake_thread(data.camera);
            threads.append(thread);
            return thread;
        });
    }
    // Reports an error from the current thread.
    void fail(const QString& error)
    {
        QVERIFY(cell.thread());
        emit cell.thread()->onError(cell.camera().id, error);
    }
};

} // namespace

class grid_player_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void errors_back_off_and_then_stop()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(f.threads.size(), 1);
        const QList<int> expected = {1000,  2000,  3000,  5000,  5000,  5000,  30000, 30000, 30000, 30000, 60000,
                                     60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000};
        const qint64 mark = testsupport::journal_mark();
        for (int attempt = 1; attempt <= 20; ++attempt) {
            f.fail(attempt == 11 ? QStringLiteral("lost_connection") : QStringLiteral("<b>x</b>"));
            QCOMPARE(f.cell.pending_reconnect_ms(), expected.at(attempt - 1));
            QVERIFY(!f.cell.thread());
            if (attempt == 10)
                QVERIFY(!f.cell.renderer()->text().contains(QStringLiteral("повторить")));
            if (attempt == 11)
                QCOMPARE(shown_text(f.cell.renderer()->text()),
                         QStringLiteral("Ошибка получения данных от сервера\nНажмите, чтобы повторить попытку"));
            if (attempt == 12)
                QCOMPARE(shown_text(f.cell.renderer()->text()),
                         QStringLiteral("<b>x</b>\nНажмите, чтобы повторить попытку"));
            f.clock.advance(expected.at(attempt - 1));
            QCOMPARE(f.threads.size(), attempt + 1); // reopened
        }
        const QStringList messages = messages_since(mark);
        QVERIFY(messages.contains(QStringLiteral("Attempts: 1, timeout: 1000, camera: %1")
                                      .arg(f.cell.camera().to_string())));
        QVERIFY(messages.contains(QStringLiteral("Attempts: 20, timeout: 60000, camera: %1")
                                      .arg(f.cell.camera().to_string())));
        // The 21st schedules nothing; the periodic reopening of the last open is gone too.
        f.fail(QString());
        QCOMPARE(f.cell.pending_reconnect_ms(), 0);
        QVERIFY(messages_since(mark).contains(QStringLiteral("Attempts: 21, timeout: 0, camera: %1")
                                                  .arg(f.cell.camera().to_string())));
        f.clock.advance(2 * 3600 * 1000);
        QCOMPARE(f.threads.size(), 21);
    }

    void an_empty_error_reads_camera_not_answering()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        for (int attempt = 1; attempt <= 11; ++attempt) {
            f.fail(QString());
            f.clock.advance(f.cell.pending_reconnect_ms());
        }
        QVERIFY(shown_text(f.cell.renderer()->text()).startsWith(QStringLiteral("Камера не отвечает\n")));
    }

    void the_retry_link_after_a_lost_connection_fires_once()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        for (int attempt = 1; attempt <= 11; ++attempt) {
            f.fail(QStringLiteral("lost_connection"));
            if (attempt < 11)
                f.clock.advance(f.cell.pending_reconnect_ms());
        }
        QSignalSpy lost(&f.cell, &VGridPlayer::connectionLost);
        QSignalSpy selected(&f.cell, &VGridPlayer::dateTimeSelected);
        f.cell.videoLabelClicked(QStringLiteral("#"));
        QCOMPARE(f.cell.reconnect_attempts(), 0);
        f.cell.videoLabelClicked(QStringLiteral("#"));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(selected.size(), 1);
        QVERIFY(selected.first().at(0).toDateTime().isNull());
    }

    void the_nearest_archive_is_offered_and_nothing_scheduled()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        f.fail(QStringLiteral("2024-03-05 13:00:00"));
        QCOMPARE(f.cell.reconnect_attempts(), 0);
        QVERIFY(f.cell.renderer()->text().contains(
            QStringLiteral("Нажмите, чтобы открыть ближайший архив в<br/>13:00:00 05.03.2024")));
        QSignalSpy selected(&f.cell, &VGridPlayer::dateTimeSelected);
        f.cell.videoLabelClicked(QStringLiteral("#"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().at(0).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(13, 0)));
    }

    void camera_not_found_ends_the_attempts()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        f.fail(QStringLiteral("Камера не найдена"));
        QCOMPARE(f.cell.reconnect_attempts(), 0);
        QCOMPARE(f.cell.renderer()->text(), QStringLiteral("Камера не найдена"));
    }

    void a_playing_cell_reopens_once_per_interval()
    {
        cell_fixture f;
        f.cell.set_random_seconds([] { return 59; });
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(f.cell.pending_reconnect_ms(), 3659000);
        const qint64 mark = testsupport::journal_mark();
        f.clock.advance(3658999);
        QCOMPARE(f.threads.size(), 1);
        f.clock.advance(1);
        QCOMPARE(f.threads.size(), 2);
        QVERIFY(messages_since(mark).contains(
            QStringLiteral("Reconnection for camera %1").arg(f.cell.camera().to_string())));
    }

    void an_unavailable_live_camera_starts_nothing()
    {
        cell_fixture f;
        f.cell.set_unavailable_check([](const common::camera::ident& c) { return c.id == 7; });
        QVERIFY(!f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7, "<i>Вход</i>")));
        QCOMPARE(f.threads.size(), 0);
        QCOMPARE(f.cell.renderer()->text(), QStringLiteral("<i>Вход</i>\n\nКамера недоступна"));
        QCOMPARE(f.cell.renderer()->textFormat(), Qt::PlainText);
        auto archive = camera_data(7);
        archive->live = false;
        archive->start_time = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), archive));
        QCOMPARE(f.threads.size(), 1);
    }

    void a_first_frame_ends_loading()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(f.cell.renderer()->current_state(), VVideoRenderer::state::loading);
        QCOMPARE(f.cell.state(), VGridPlayer::play_state::playing);
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit f.cell.thread()->onFrame(7, frame);
        QVERIFY(f.cell.renderer()->is_loaded());
        emit f.cell.thread()->buffering(true, 42.7f, true);
        QCOMPARE(f.cell.renderer()->caption(), QStringLiteral("Буферизация, 42%"));
    }

    void a_speed_change_keeps_the_position_reached_at_the_old_speed()
    {
        cell_fixture f;
        auto archive = camera_data(7);
        const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
        archive->live = false;
        archive->start_time = t;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), archive));
        QCOMPARE(f.cell.current_translation_timestamp(), t);
        // Stream time stamps in milliseconds; the first one is the origin.
        emit f.cell.thread()->frame_pts_changed(5000000);
        emit f.cell.thread()->frame_pts_changed(5010000);
        QCOMPARE(f.cell.frame_time_ms(), 10000.0);
        f.cell.set_speed(4);
        QCOMPARE(f.cell.player_data().start_time, t.addSecs(10));
        QCOMPARE(f.cell.player_data().speed, 4.0);
        QCOMPARE(f.threads.size(), 2);
        // The new thread starts its own origin.
        emit f.cell.thread()->frame_pts_changed(900000);
        emit f.cell.thread()->frame_pts_changed(901000);
        QCOMPARE(f.cell.current_translation_timestamp(), t.addSecs(10 + 4));
    }

    void null_or_wrong_data_changes_nothing()
    {
        cell_fixture f;
        const storage::entry_key key(QString(), storage::camera, 7);
        QVERIFY(f.cell.open(key, camera_data(7)));
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(!f.cell.open(storage::entry_key(QString(), storage::camera, 8), nullptr));
        QVERIFY(!f.cell.open(storage::entry_key(QString(), storage::camera, 8),
                             std::make_shared<common::grid::data_struct>(common::grid::data_struct::map)));
        QVERIFY(messages_since(mark).contains(QStringLiteral("Wrong data type: supplied map for player, won't open")));
        QCOMPARE(f.cell.key(), key);
        QCOMPARE(f.threads.size(), 1);
    }
};

VELUNAR_TEST(grid_player_test)
#include "test_grid_player.moc"
