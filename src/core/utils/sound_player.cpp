#include "core/utils/sound_player.h"

#include "core/utils/clock.h"
#include "core/utils/core_log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtMultimedia/QSoundEffect>

#include <algorithm>
#include <memory>

// The sounds are compiled into the static library; this pulls them into the program.
static void init_sound_resources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(sounds);
        return true;
    }();
    Q_UNUSED(done)
}

namespace utils {

namespace {

using logs::message_level;

const QString log_name = QStringLiteral("play_alarm_sound");

// ":name" and "qrc:/name" are resources, anything else a local file.
QString local_name(const QString& path)
{
    if (path.startsWith(QStringLiteral("qrc:"), Qt::CaseInsensitive))
        return QLatin1Char(':') + QUrl(path).path();
    return path;
}

QUrl sound_url(const QString& path)
{
    const QString name = local_name(path);
    if (name.startsWith(QLatin1Char(':'))) {
        QString resource = name.mid(1);
        if (!resource.startsWith(QLatin1Char('/')))
            resource.prepend(QLatin1Char('/'));
        return QUrl(QStringLiteral("qrc:") + resource);
    }
    return QUrl::fromLocalFile(name);
}

// The length of a PCM WAV file from its header (the "fmt " chunk's byte rate and the
// "data" chunk's size); -1 when the file is not one or says nothing usable.
qint64 wav_duration_ms(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(4096);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    quint32 byte_rate = 0;
    for (int pos = 12; pos + 8 <= head.size();) {
        const QByteArray id = head.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + pos + 4);
        if (id == "fmt " && pos + 20 <= head.size())
            byte_rate = qFromLittleEndian<quint32>(head.constData() + pos + 16);
        if (id == "data")
            return byte_rate > 0 ? qint64(size) * 1000 / byte_rate : -1;
        pos += 8 + int(std::min<quint32>(size, quint32(head.size()))) + int(size & 1);
    }
    return -1;
}

} // namespace

// Lives on the player's thread: the one sound effect and what it reports. The
// reports go back through `link`, which the player empties before it goes, so that a
// thread that outlives it (stuck in the audio system) reaches nothing.
class sound_player::engine : public QObject
{
public:
    struct owner_link {
        QMutex mutex;
        sound_player* owner = nullptr;
    };

    engine(std::shared_ptr<owner_link> link, std::shared_ptr<std::atomic<int>> made)
        : link(std::move(link))
        , made(std::move(made))
    {
    }

    void start(quint64 run, const QString& path, const QUrl& url, bool renew)
    {
        current = run;
        current_path = path;
        sounding_reported = false;
        if (!QFile::exists(local_name(path))) {
            report_failure(true, QStringLiteral("Sound file does not exist: \"%1\"").arg(path));
            return;
        }
        if (path != measured_path) {
            measured_path = path;
            measured_ms = wav_duration_ms(local_name(path));
        }
        // A sound effect that failed (or whose stream the server dropped) is replaced:
        // the new one opens a new stream.
        if (effect && (renew || effect->status() == QSoundEffect::Error))
            drop(effect);
        if (!effect) {
            effect = new QSoundEffect(this);
            ++*made;
            connect(effect, &QSoundEffect::statusChanged, this, [this] {
                if (effect->status() == QSoundEffect::Error && current != 0)
                    report_failure(false, QStringLiteral("Unable to play sound \"%1\"").arg(current_path));
            });
            // Playing counts once the sound is loaded: an effect asked to play while
            // it waits for the audio system says it plays all the same.
            const auto follow = [this] {
                if (current == 0)
                    return;
                const quint64 run = current;
                const bool sounding = effect->isPlaying() && effect->status() == QSoundEffect::Ready;
                if (sounding && !sounding_reported) {
                    sounding_reported = true;
                    const qint64 length = measured_ms;
                    report([run, length](sound_player* p) { p->playing(run, length); });
                } else if (!effect->isPlaying() && sounding_reported) {
                    current = 0;
                    report([run](sound_player* p) { p->ended(run); });
                }
            };
            connect(effect, &QSoundEffect::playingChanged, this, follow);
            connect(effect, &QSoundEffect::statusChanged, this, follow);
        }
        if (effect->source() != url)
            effect->setSource(url);
        if (current == run)
            effect->play();
    }

    void stop(quint64 run)
    {
        if (current != run)
            return;
        current = 0;
        if (effect)
            effect->stop();
    }

    // The ring: a sound effect of its own for each try, looped, dropped at its stop.
    void start_ring(quint64 attempt, const QUrl& url)
    {
        if (ring)
            drop(ring);
        ring_current = attempt;
        ring_reported = false;
        ring = new QSoundEffect(this);
        ++*made;
        ring->setLoopCount(QSoundEffect::Infinite);
        QSoundEffect* effect_of_try = ring;
        const auto follow = [this, attempt, effect_of_try] {
            if (ring != effect_of_try || ring_current != attempt)
                return;
            if (ring->status() == QSoundEffect::Error) {
                ring_current = 0;
                report([attempt](sound_player* p) {
                    p->ring_failed(attempt, QStringLiteral("Unable to play the ring"));
                });
            } else if (!ring_reported && ring->isPlaying() && ring->status() == QSoundEffect::Ready) {
                ring_reported = true;
                report([attempt](sound_player* p) { p->ring_playing(attempt); });
            }
        };
        connect(ring, &QSoundEffect::statusChanged, this, follow);
        connect(ring, &QSoundEffect::playingChanged, this, follow);
        ring->setSource(url);
        ring->play();
    }

    void stop_ring(quint64 attempt)
    {
        if (ring_current != attempt && ring_current != 0)
            return;
        ring_current = 0;
        if (ring)
            drop(ring);
    }

private:
    template <typename F>
    void report(F call)
    {
        QMutexLocker lock(&link->mutex);
        sound_player* owner = link->owner;
        if (!owner)
            return;
        QMetaObject::invokeMethod(
            owner, [owner, call] { call(owner); }, Qt::QueuedConnection);
    }

    void report_failure(bool missing, const QString& text)
    {
        const quint64 run = current;
        const QString path = current_path;
        current = 0;
        report([run, path, missing, text](sound_player* p) { p->failed(run, path, missing, text); });
    }

    // Stops a sound effect and lets it go with its stream; it reports no more.
    void drop(QSoundEffect*& e)
    {
        QSoundEffect* gone = e;
        e = nullptr;
        gone->disconnect(this);
        gone->stop();
        gone->deleteLater();
    }

    std::shared_ptr<owner_link> link;
    std::shared_ptr<std::atomic<int>> made;
    QSoundEffect* effect = nullptr;
    QSoundEffect* ring = nullptr;
    quint64 ring_current = 0; // the ring's try under way, 0: none
    bool ring_reported = false;
    quint64 current = 0; // the sound under way, 0: none
    QString current_path;
    // The length of the last file played (-1: unknown), read once per file.
    QString measured_path;
    qint64 measured_ms = -1;
    bool sounding_reported = false;

public:
    // Shared with the player, which empties it before it goes.
    std::shared_ptr<owner_link> shared_link() const { return link; }
};

namespace {

QThread* sound_thread = nullptr;

// Ends the sound thread as the application goes; one held in the audio system is left
// to end with the process rather than waited for.
void end_sound_thread()
{
    if (!sound_thread)
        return;
    sound_thread->quit();
    if (!sound_thread->wait(sound_player::stop_wait_ms)) {
        core_log(message_level::warning, log_name,
                 QStringLiteral("The sound thread did not end within %1 ms; left running").arg(sound_player::stop_wait_ms));
        sound_thread = nullptr;
        return;
    }
    delete sound_thread;
    sound_thread = nullptr;
}

// The one thread of the process's sound effects, started at the first need.
QThread* shared_sound_thread()
{
    if (!sound_thread) {
        sound_thread = new QThread;
        sound_thread->setObjectName(QStringLiteral("sound"));
        sound_thread->start();
        qAddPostRoutine(end_sound_thread);
    }
    return sound_thread;
}

} // namespace

sound_player::sound_player(utils::clock* c, QObject* parent)
    : QObject(parent)
    , time(utils::clock::or_system(c))
{
    init_sound_resources();
    auto link = std::make_shared<engine::owner_link>();
    link->owner = this;
    worker = new engine(link, made);
    worker->moveToThread(shared_sound_thread());
}

sound_player::~sound_player()
{
    {
        const std::shared_ptr<engine::owner_link> link = worker->shared_link();
        QMutexLocker lock(&link->mutex);
        link->owner = nullptr;
    }
    // The engine and its sound effects go on their thread (at once, or when the
    // thread ends).
    worker->deleteLater();
}

sound_player* sound_player::instance()
{
    static QPointer<sound_player> the_player;
    QCoreApplication* app = QCoreApplication::instance();
    if (!the_player && app)
        the_player = new sound_player(nullptr, app);
    return the_player;
}

sound_player::outcome sound_player::play(const QString& path)
{
    if (busy) {
        ++dropped;
        return outcome::busy;
    }
    const qint64 now = time->steady_ms();
    const bool output_failed = no_output_since >= 0 && now - no_output_since < no_output_retry_ms;
    const bool file_missing = missing_since >= 0 && now - missing_since < no_output_retry_ms && path == missing_path;
    if (output_failed || file_missing) {
        ++dropped;
        return outcome::no_output;
    }
    busy = true;
    is_playing_now = false;
    const quint64 run = ++run_number;
    source = sound_url(path);
    playing_path = path;
    const QUrl url = source;
    const bool renew = renew_effect;
    renew_effect = false;
    engine* w = worker;
    QMetaObject::invokeMethod(
        w, [w, run, path, url, renew] { w->start(run, path, url, renew); }, Qt::QueuedConnection);
    time->single_shot(ready_timeout_ms, this, [this, run, path] {
        if (run != run_number || !busy || is_playing_now)
            return;
        failed(run, path, false, QStringLiteral("Unable to play sound \"%1\": no audio output").arg(path));
    });
    return outcome::started;
}

void sound_player::playing(quint64 run, qint64 length_ms)
{
    if (run != run_number || !busy)
        return;
    is_playing_now = true;
    regain();
    const QString path = playing_path;
    // A sound of a known length ends soon after it; an output that is gone (Qt's
    // sound effect then says it plays all the same) is found out by then.
    const int limit_ms = length_ms >= 0 ? int(std::min<qint64>(longest_sound_ms, length_ms + sound_end_margin_ms))
                                        : longest_sound_ms;
    time->single_shot(limit_ms, this, [this, run, path, limit_ms] {
        // No end of the sound: the output took it and went silent.
        if (run == run_number && busy)
            failed(run, path, false,
                   QStringLiteral("Unable to play sound \"%1\": no end within %2 ms").arg(path).arg(limit_ms));
    });
}

void sound_player::ended(quint64 run)
{
    if (run != run_number || !busy)
        return;
    ++played_count;
    busy = false;
    is_playing_now = false;
    no_output_since = -1;
}

void sound_player::failed(quint64 run, const QString& path, bool missing, const QString& text)
{
    if (run != run_number || !busy)
        return;
    core_log(message_level::warning, log_name, text);
    if (missing) {
        missing_since = time->steady_ms();
        missing_path = path;
    } else {
        no_output_since = time->steady_ms();
        renew_effect = true;
        lose(text);
    }
    release(run);
}

void sound_player::release(quint64 run)
{
    busy = false;
    is_playing_now = false;
    engine* w = worker;
    QMetaObject::invokeMethod(
        w, [w, run] { w->stop(run); }, Qt::QueuedConnection);
}

quint64 sound_player::start_ring(const QString& path)
{
    if (ring_number != 0)
        stop_ring(ring_number);
    ring_number = ++ring_serial;
    ring_path = path;
    ring_tries = 0;
    try_ring(ring_number);
    return ring_number;
}

void sound_player::stop_ring(quint64 ring)
{
    if (ring == 0 || ring != ring_number)
        return;
    ring_number = 0;
    ring_sounding_now = false;
    const quint64 attempt = ring_attempt++;
    engine* w = worker;
    QMetaObject::invokeMethod(
        w, [w, attempt] { w->stop_ring(attempt); }, Qt::QueuedConnection);
}

void sound_player::try_ring(quint64 ring)
{
    ring_sounding_now = false;
    const quint64 attempt = ++ring_attempt;
    const QUrl url = sound_url(ring_path);
    engine* w = worker;
    QMetaObject::invokeMethod(
        w, [w, attempt, url] { w->start_ring(attempt, url); }, Qt::QueuedConnection);
    const QString path = ring_path;
    time->single_shot(ready_timeout_ms, this, [this, ring, attempt, path] {
        if (ring == ring_number && attempt == ring_attempt && !ring_sounding_now)
            ring_failed(attempt, QStringLiteral("Unable to play sound \"%1\": no audio output").arg(path));
    });
}

void sound_player::ring_playing(quint64 attempt)
{
    if (ring_number == 0 || attempt != ring_attempt)
        return;
    ring_sounding_now = true;
    ring_tries = 0;
    regain();
}

void sound_player::ring_failed(quint64 attempt, const QString& text)
{
    if (ring_number == 0 || attempt != ring_attempt)
        return;
    const quint64 ring = ring_number;
    ring_sounding_now = false;
    // This try is over: its sound effect goes, and later reports of it are ignored.
    ++ring_attempt;
    engine* w = worker;
    QMetaObject::invokeMethod(
        w, [w, attempt] { w->stop_ring(attempt); }, Qt::QueuedConnection);
    if (!lost)
        core_log(message_level::warning, log_name, text);
    lose(text);
    if (ring_tries >= max_ring_retries)
        return;
    ++ring_tries;
    time->single_shot(ring_retry_ms, this, [this, ring] {
        if (ring == ring_number && !ring_sounding_now)
            try_ring(ring);
    });
}

void sound_player::lose(const QString& text)
{
    if (lost)
        return;
    lost = true;
    emit sound_lost(text);
}

void sound_player::regain()
{
    if (!lost)
        return;
    lost = false;
    emit sound_back();
}

} // namespace utils
