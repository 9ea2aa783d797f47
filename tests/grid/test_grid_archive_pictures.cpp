// Archive pictures that cost a decoder far more than their size says, answered by the
// test server to the cells' requests while a timeline is dragged: the GUI thread is
// never held, the picture is dropped with a journal line; a plain one is shown.
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "core/utils/outside_picture.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VVideoRenderer.h"
#include "player/player_thread.h"
#include "support/gui_gap_meter.h"
#include "support/hostile_pictures.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A player thread that never reads a stream.
class idle_thread : public PlayerThread
{
public:
    explicit idle_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

QByteArray red_jpeg(const QSize& size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPEG");
    return bytes;
}

int requests_to(testsupport::test_server& server, const QString& path)
{
    int found = 0;
    for (const testsupport::logged_request& r : server.requests())
        found += r.path.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return found;
}

int dropped_since(qint64 mark)
{
    int found = 0;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core)) {
        if (r.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Picture dropped")))
            found += 1 + int(r.repeats);
    }
    return found;
}

} // namespace

class grid_archive_pictures_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("admin"),
                                              QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
    }

    void pictures_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("shown");
        // 1 000 scans of a 1920 x 1080 picture: about a second of libjpeg's work each.
        const QByteArray scans = testsupport::progressive_jpeg(QSize(1920, 1080), 1000);
        QVERIFY(scans.size() < 1024 * 1024);
        QTest::newRow("progressive JPEG of 1 000 scans") << scans << false;
        const QByteArray deep = testsupport::deep_png(QSize(4096, 4096));
        QVERIFY(deep.size() < 1024 * 1024);
        QCOMPARE(int(uchar(deep.at(24))), 16);
        QTest::newRow("PNG of 16 bits a channel") << deep << false;
        QTest::newRow("plain JPEG") << red_jpeg(QSize(1920, 1080)) << true;
    }

    // Four cells in rewind mode each ask for their camera's picture; the server
    // answers every one with the picture.
    void pictures()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, shown);
        QVERIFY(server.clear_requests());
        QVERIFY(server.reset());
        const QString path = QStringLiteral("/api/GetCameraArchiveImage");
        QVERIFY2(server.add_rule(testsupport::rule(path).count(0).bytes(picture, QStringLiteral("image/jpeg"))),
                 qPrintable(server.error_text()));
        utils::manual_clock clock;
        std::vector<std::unique_ptr<VGridPlayer>> cells;
        for (uint camera = 1; camera <= 4; ++camera) {
            auto cell = std::make_unique<VGridPlayer>(nullptr, &clock);
            cell->set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
                return new idle_thread(data.camera);
            });
            cell->resize(320, 180);
            auto data = std::make_shared<VGridPlayer::player_data_struct>();
            data->camera = common::camera::ident(QString(), camera);
            data->name = QStringLiteral("Камера %1").arg(camera);
            QVERIFY(cell->open(storage::entry_key(QString(), storage::camera, camera), data));
            cell->onRewindMode(true);
            QPixmap before(cell->renderer()->size());
            before.fill(QColor(0, 0, 255));
            cell->renderer()->setPixmap(before);
            cells.push_back(std::move(cell));
        }
        const qint64 mark = testsupport::journal_mark();
        testsupport::gui_gap_meter meter;
        const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
        for (auto& cell : cells)
            cell->onRewindProcess(t);
        QTRY_COMPARE_WITH_TIMEOUT(requests_to(server, path), 4, testsupport::event_deadline_ms);
        const auto centre_red = [&cells] {
            int red = 0;
            for (auto& cell : cells) {
                const QImage now = cell->renderer()->pixmap(Qt::ReturnByValue).toImage();
                red += now.pixelColor(now.width() / 2, now.height() / 2).red() > 200 ? 1 : 0;
            }
            return red;
        };
        const bool done = QTest::qWaitFor(
            [&] { return shown ? centre_red() == 4 : dropped_since(mark) == 4; }, testsupport::event_deadline_ms);
        QTest::qWait(50);
        meter.close();
        qInfo("longest GUI gap: %.1f ms CPU, %.1f ms wall", meter.cpu_ms(), meter.wall_ms());
        QVERIFY2(meter.cpu_ms() < 100, qPrintable(QString::number(meter.cpu_ms())));
        QVERIFY(done);
        if (!shown)
            QCOMPARE(centre_red(), 0);
        // The waits are over: the next drag step asks again.
        for (auto& cell : cells)
            cell->onRewindProcess(t.addSecs(1));
        QTRY_COMPARE_WITH_TIMEOUT(requests_to(server, path), 8, testsupport::event_deadline_ms);
    }
};

VELUNAR_TEST(grid_archive_pictures_test)
#include "test_grid_archive_pictures.moc"
