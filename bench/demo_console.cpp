#include "demo_console.h"

#include "core/logs/journal.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VVideoRenderer.h"
#include "settings/load_callbacks.h"
#include "settings/user_settings.h"
#include "support/demo_clip.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace bench {

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QString output;
    if (testsupport::run_program(program, arguments, &output))
        return true;
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(output));
    return false;
}

} // namespace

const QList<demo_kind>& demo_kinds()
{
    static const QList<demo_kind> all{
        {126, QStringLiteral("Движение"), {1, 2, 3, 4}, QSize()},
        {533, QStringLiteral("Пересечение линии"), {1, 3}, QSize(320, 180)},
        {514, QStringLiteral("Номер автомобиля"), {2}, QSize(240, 100)},
        {515, QStringLiteral("Лицо"), {1, 4}, QSize(160, 160)},
    };
    return all;
}

void quiet_console_process()
{
    QApplication::setQuitOnLastWindowClosed(false);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    testsupport::isolate_user_folders();
    logs::journal::instance()->set_stdout_enabled(false);
}

void settle(int ms)
{
    QTest::qWait(ms);
}

demo_console::demo_console() = default;

demo_console::~demo_console()
{
    window.reset();
    encoder.kill();
    encoder.waitForFinished(5000);
}

bool demo_console::make_pictures(const QString& media)
{
    for (const demo_kind& k : demo_kinds()) {
        if (!k.picture.isValid())
            continue;
        const QString pattern = QDir(media).filePath(QStringLiteral("%1_%d.jpg").arg(k.subject));
        if (!run(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=s=%1x%2:r=1:d=4").arg(k.picture.width()).arg(k.picture.height()), "-q:v",
                  "4", pattern}))
            return false;
        for (int i = 1; i <= 4; ++i) {
            QFile file(QDir(media).filePath(QStringLiteral("%1_%2.jpg").arg(k.subject).arg(i)));
            if (file.open(QIODevice::ReadOnly))
                pictures << file.readAll();
        }
    }
    return !pictures.isEmpty();
}

// The demo data without its SIP server (no relay account to register with).
bool demo_console::prepare_data(const QString& data)
{
    if (!run(QStringLiteral("cp"), {"-r", QStringLiteral(VELUNAR_DEMO_DATA_DIR), data}))
        return false;
    QFile file(QDir(data).filePath(QStringLiteral("users.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonArray users = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    for (int i = 0; i < users.size(); ++i) {
        QJsonObject user = users[i].toObject();
        QJsonObject settings = user.value(QStringLiteral("Settings")).toObject();
        settings.remove(QStringLiteral("SipServerHost"));
        settings.remove(QStringLiteral("SipServerTCPPort"));
        user.insert(QStringLiteral("Settings"), settings);
        users[i] = user;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(users).toJson()) > 0;
}

bool demo_console::start(int live_s, bool log_file)
{
    const QString media = work.file(QStringLiteral("media"));
    QDir().mkpath(media);
    if (!make_pictures(media))
        return false;

    // One live encode for the four cameras, running longer than the bench.
    encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    encoder.start(QStringLiteral("ffmpeg"),
                  {"-hide_banner", "-v", "error", "-y", "-re", "-f", "lavfi", "-i",
                   QStringLiteral("testsrc2=s=640x360:r=25:d=%1").arg(live_s), "-c:v", "libx264", "-preset",
                   "ultrafast", "-tune", "zerolatency", "-g", "50", "-bf", "0", "-pix_fmt", "yuv420p", "-bsf:v",
                   "dump_extra=freq=keyframe", "-flush_packets", "1", "-f", "flv",
                   QDir(media).filePath(QStringLiteral("live.flv"))});
    if (!encoder.waitForStarted(10000))
        return false;

    const QString data = work.file(QStringLiteral("data"));
    if (!prepare_data(data))
        return false;
    if (!server.start(data)) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.error_text()));
        return false;
    }
    QJsonObject cameras;
    for (int i = 1; i <= 4; ++i)
        cameras.insert(QString::number(i), QStringLiteral("live.flv"));
    server.post("/_control/media",
                QJsonDocument(QJsonObject{{"folder", media}, {"cameras", cameras}, {"followed", QJsonArray{"live.flv"}}})
                    .toJson(),
                "application/json");

    settings::manager::locations where;
    where.app_dir = work.file(QStringLiteral("app"));
    where.config_dir = work.file(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    QDir().mkpath(where.app_dir);
    if (!run(QStringLiteral("python3"), {QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_user.py"), "--server",
                                         server.address(), "--file",
                                         QDir(where.config_dir).filePath(QStringLiteral("velunar.user.json"))}))
        return false;
    manager = std::make_unique<settings::manager>(where);
    if (!manager->load(settings::load_callbacks()))
        return false;
    QString error;
    if (!db::servers::instance()->add(QString(), server.address(), QStringLiteral("demo"), QStringLiteral("demo"),
                                      error, {}, {}, 5000)) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(error));
        return false;
    }
    manager->set_current_account(settings::account(server.address(), QStringLiteral("demo"), QString()));
    // As after a sign-in: the event types and the account's event stream.
    db::events::manager::instance()->servers_loaded();
    // The journal as the start-up sets it: the user settings' record limit (5000).
    logs::journal::instance()->set_max_count(manager->user_settings().logging.max_records);
    log_folder = work.file(QStringLiteral("logs"));
    if (log_file) {
        QDir().mkpath(log_folder);
        logs::journal::instance()->set_force_path(log_folder);
    }

    if (before_window) {
        settings::user_settings user = manager->user_settings().deep_copy();
        before_window(user);
        manager->set_user_settings(manager->current_account(), user);
    }

    MainWindow::environment env;
    env.settings = manager.get();
    env.web_engine_start_delay_ms = -1;
    window = std::make_unique<MainWindow>(env);
    window->resize(1600, 900);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (playing_cells() < 4 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (server.events_open() < 1 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (server.events_open() < 1) {
        std::fprintf(stderr, "the event stream did not open\n");
        return false;
    }
    return true;
}

int demo_console::playing_cells() const
{
    int n = 0;
    window->mainGrid()->grid()->for_each_cell(false, [&n](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && player->renderer()->is_loaded())
            ++n;
    });
    return n;
}

} // namespace bench
