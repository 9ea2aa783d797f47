// What the benches of live-event bursts share: the process they run in (offscreen,
// quiet, in sandboxed user folders) with the test servers and the main server's event
// stream open, and a thread that pushes RATE events a second (of camera 1, subject
// 100) to the open streams on an absolute schedule, each portion holding every event
// due by then (10 ms ahead).
#pragma once

#include "journal_fixture.h"

#include "core/logs/journal.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

// Starts the servers, signs in to "a" as the main server and waits until its event
// stream is open and subject 100 is known; false with the reason otherwise.
inline bool open_event_stream(journaltest::servers& servers, QString& error)
{
    if (!servers.start(error) || !servers.add_a(error)) {
        error = QStringLiteral("test server: ") + error;
        return false;
    }
    settings::manager* settings = settings::manager::instance();
    settings->set_current_account(settings::account(servers.a.address(), QStringLiteral("op"), QString()));
    db::events::manager* events = db::events::manager::instance();
    events->add_sse_server(db::servers::instance()->find(QString()));
    QElapsedTimer waited;
    waited.start();
    auto probe = std::make_shared<db::events::event>();
    probe->subject_id = 100;
    while (servers.a.events_open() < 1 || !events->is_subject_known(probe)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        if (waited.elapsed() > 30000) {
            error = QStringLiteral("the event stream did not open");
            return false;
        }
    }
    return true;
}

// A burst bench's main: the application (offscreen unless a platform is set; Qt's
// messages dropped, the offscreen platform warns of every popup window shown), the
// user folders a sandbox's, the journal off standard output, and the main server's
// event stream open; then body, which reads its arguments from argc and argv as the
// application left them. The exit code: body's, or 1 when the stream did not open.
inline int run_burst_bench(int& argc, char** argv, const std::function<int(journaltest::servers&)>& body)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    testsupport::isolate_user_folders();
    logs::journal::instance()->set_stdout_enabled(false);
    // The journal's record limit as the start-up sets it (the user settings' 5000):
    // without it every record of the burst would stay.
    logs::journal::instance()->set_max_count(settings::user_settings().logging.max_records);
    // The event cache's limits as the main window sets them (300 events, no lifetime):
    // unbounded, a million events of the burst stay for minutes and the cache walks
    // them all every second.
    const settings::user_settings defaults;
    db::events::manager::instance()->set_enabled(defaults.cache.events.enabled);
    db::events::manager::instance()->set_max_count(defaults.cache.events.count);
    db::events::manager::instance()->set_max_lifecycle(int(defaults.cache.events.lifetime));

    journaltest::servers servers;
    QString error;
    if (!open_event_stream(servers, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int result = body(servers);
    db::events::manager::instance()->remove_sse_server(QString());
    return result;
}

class burst_pusher : public QThread
{
public:
    // event: one event's JSON object; step: called after each portion and, while
    // linger is set after the last, every 20 ms (from this thread).
    burst_pusher(QUrl control, int rate, int seconds, quint64 first_id,
                 std::function<QJsonObject(quint64 id, qint64 now_s)> event = {}, std::function<void()> step = {})
        : control(std::move(control)), rate(rate), seconds(seconds), first_id(first_id), event(std::move(event)),
          step(std::move(step))
    {
    }

    std::atomic<int> pushed{0};
    std::atomic<bool> linger{false};

    // The events a push sends: whole hundreds a second from 100 a second up, the
    // rate itself below.
    static qint64 total_of(int seconds, int rate)
    {
        return rate >= 100 ? qint64(seconds) * (rate / 100) * 100 : qint64(seconds) * std::max(1, rate);
    }

protected:
    void run() override
    {
        QNetworkAccessManager network;
        const qint64 total = total_of(seconds, rate);
        const qint64 now_s = QDateTime::currentSecsSinceEpoch();
        QElapsedTimer clock;
        clock.start();
        quint64 id = first_id;
        qint64 sent = 0;
        while (sent < total) {
            // Everything due by now goes in one portion: a post's round trip (tens of
            // milliseconds on loopback once the body is large) must not set the rate.
            // At most max_portion events a post: a push that falls far behind its
            // schedule would otherwise build one body of hundreds of megabytes.
            const qint64 due = std::min({total, (clock.elapsed() + 10) * rate / 1000, sent + max_portion});
            if (due <= sent) {
                QThread::msleep(1);
                continue;
            }
            QByteArray portion;
            for (; sent < due; ++sent) {
                const quint64 number = id++;
                const QJsonObject object = event ? event(number, now_s) : journaltest::event_object(number, 1, 100, now_s);
                portion += "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
            }
            post(network, portion);
            pushed = int(sent);
            if (step)
                step();
        }
        // What the push reached: a loaded machine may push slower than asked.
        std::fprintf(stderr, "pushed %d events in %.1f s (%.0f a second)\n", int(pushed), clock.elapsed() / 1000.0,
                     clock.elapsed() > 0 ? pushed * 1000.0 / clock.elapsed() : 0.0);
        while (linger) {
            if (step)
                step();
            QThread::msleep(20);
        }
    }

private:
    static constexpr qint64 max_portion = 5000;

    void post(QNetworkAccessManager& network, const QByteArray& portion)
    {
        QNetworkRequest request(control);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("data_base64"), QString::fromLatin1(portion.toBase64())}};
        QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    }

    QUrl control;
    int rate;
    int seconds;
    quint64 first_id;
    std::function<QJsonObject(quint64, qint64)> event;
    std::function<void()> step;
};

} // namespace bench
