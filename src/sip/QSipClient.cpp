#include "sip/QSipClient.h"

#include "sip/SipWorker.h"
#include "sip/sip_module_log.h"

#include <QtCore/QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

// The module's entry point (see db::sip::make_engine).
extern "C" Q_DECL_EXPORT db::sip::engine* velunar_sip_make_engine(const db::sip::engine_options& options,
                                                                   QObject* parent, db::sip::log_sink log,
                                                                   db::sip::log_sink error_log)
{
    db::sip::set_module_log(log, error_log);
    return new QSipClient(options, parent);
}

QSipClient::QSipClient(QObject* parent)
    : QSipClient(options(), parent)
{
}

QSipClient::QSipClient(const options& settings, QObject* parent)
    : QObject(parent)
{
    start_library(settings);
}

QSipClient::~QSipClient()
{
    if (!thread)
        return;
    // The core stops on its own thread, which then ends: waited for within
    // stop_wait_ms, so a core that hangs in its stop cannot hold this thread.
    SipWorker* ending = worker;
    QMetaObject::invokeMethod(
        ending,
        [ending] {
            ending->finish();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (thread->wait(stop_wait_ms)) {
        delete worker;
    } else {
        // Left running rather than destroyed under it.
        db::sip::module_log(QStringLiteral("sip. the SIP thread did not stop within %1 ms").arg(stop_wait_ms));
        thread->setParent(nullptr);
    }
    worker = nullptr;
}

template <typename Work>
void QSipClient::post(Work work)
{
    if (worker)
        QMetaObject::invokeMethod(worker, std::move(work), Qt::QueuedConnection);
}

template <typename Result, typename Work>
bool QSipClient::call(Work work, int wait_ms, Result* result) const
{
    // Shared with the work, which may end after this call gave up on it.
    struct exchange {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        Result value{};
    };
    if (!worker)
        return false;
    const auto shared = std::make_shared<exchange>();
    QMetaObject::invokeMethod(
        worker,
        [shared, work] {
            Result value = work();
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->value = std::move(value);
            shared->ready = true;
            shared->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(wait_ms), [&shared] { return shared->ready; }))
        return false;
    *result = std::move(shared->value);
    return true;
}

void QSipClient::start_library(const options& settings)
{
    // The core is made, driven and stopped on its own thread: what a peer sends is
    // parsed there, never on the GUI thread.
    thread = new QThread(this);
    thread->setObjectName(QStringLiteral("sip"));
    worker = new SipWorker();
    worker->moveToThread(thread);
    connect(worker, &SipWorker::incomingCall, this, [this](int made_by, int callID, const QString& callerID) {
        if (made_by == generation)
            emit incomingCall(callID, callerID);
    });
    connect(worker, &SipWorker::endCall, this, [this](int made_by, int callID) {
        if (made_by == generation)
            emit endCall(callID);
    });
    connect(worker, &SipWorker::regStateChanged, this, [this](int made_by, bool active, int error) {
        if (made_by == generation && !account_data.isEmpty())
            onRegStateChanged(active, error);
    });
    connect(worker, &SipWorker::soundChanged, this, [this](bool present) {
        sound_present = present;
        emit soundChanged(present);
    });
    connect(worker, &SipWorker::callSound, this, [this](int made_by, int callID, bool available) {
        if (made_by == generation)
            emit callSound(callID, available);
    });
    connect(worker, &SipWorker::alive, this, &QSipClient::alive);
    thread->start();
    SipWorker* starting = worker;
    bool started = false;
    const int wait_ms = settings.start_timeout_ms + start_wait_margin_ms;
    if (!call([starting, settings] { return starting->start(settings); }, wait_ms, &started)) {
        // The start runs on: the core it makes is stopped right after, not left
        // listening with nobody to drive it.
        db::sip::module_log(QStringLiteral("sip. the SIP library did not start within %1 ms").arg(wait_ms));
        post([starting] { starting->finish(); });
    }
    core_running = started;
    sound_present = started && starting->sound_devices();
}

bool QSipClient::running() const
{
    return core_running;
}

int QSipClient::sip_port() const
{
    return worker ? worker->sip_port() : 0;
}

Account* QSipClient::account() const
{
    return worker ? worker->account() : nullptr;
}

void QSipClient::initAccount(const QString& serverAddress, const QString& serverPort, const QString& user,
                             const QString& password)
{
    if (!running()) {
        db::sip::module_log(QStringLiteral("sip. error while init accout. lib not running"));
        registered = false;
        emit stateChanged(false, not_running_code);
        return;
    }
    if (has_account())
        return;
    // An account without a server or credentials would register nothing and keep
    // every later registration out: none is made, and the journal says why.
    QStringList missing;
    if (serverAddress.isEmpty())
        missing << QStringLiteral("server");
    if (serverPort.isEmpty())
        missing << QStringLiteral("port");
    if (user.isEmpty())
        missing << QStringLiteral("login");
    if (password.isEmpty())
        missing << QStringLiteral("password");
    if (!missing.isEmpty()) {
        db::sip::module_log(QStringLiteral("sip. no registration: the account data have no %1")
                          .arg(missing.join(QStringLiteral(", "))));
        return;
    }
    account_data = QStringList{serverAddress, serverPort, user, password};
    const int made_by = ++generation;
    post([w = worker, made_by, serverAddress, serverPort, user, password] {
        w->setup(made_by, serverAddress, serverPort, user, password);
    });
}

bool QSipClient::has_account_for(const QString& serverAddress, const QString& serverPort, const QString& user,
                                 const QString& password) const
{
    return has_account() && account_data == QStringList{serverAddress, serverPort, user, password};
}

void QSipClient::refreshAccount()
{
    if (has_account())
        post([w = worker] { w->refresh(); });
}

void QSipClient::onRegStateChanged(bool active, int error)
{
    registered = active;
    emit stateChanged(active, error);
}

void QSipClient::answer(int callID)
{
    if (has_account())
        post([w = worker, callID] { w->answer(callID); });
}

void QSipClient::reject(int callID)
{
    if (has_account())
        post([w = worker, callID] { w->reject(callID); });
}

void QSipClient::busy(int callID)
{
    if (has_account())
        post([w = worker, callID] { w->busy(callID); });
}

void QSipClient::removeAccount()
{
    registered = false;
    if (!has_account())
        return;
    account_data.clear();
    // Reports of the account still under way are dropped.
    ++generation;
    post([w = worker] { w->shutdown(); });
    emit stateChanged(false, 0);
}

QList<db::sip::device_entry> QSipClient::device_entries() const
{
    QList<db::sip::device_entry> entries;
    if (!worker)
        return entries;
    SipWorker* asked = worker;
    if (!call([asked] { return asked->device_entries(); }, device_wait_ms, &entries))
        db::sip::module_log(QStringLiteral("sip. no device list: the SIP thread did not answer within %1 ms")
                                .arg(device_wait_ms));
    return entries;
}

QList<db::sip::audio_device> QSipClient::inputDevices() const
{
    return db::sip::make_device_lists(device_entries()).inputs;
}

QList<db::sip::audio_device> QSipClient::outputDevices() const
{
    return db::sip::make_device_lists(device_entries()).outputs;
}

void QSipClient::setAudioDevices(int captureId, int playbackId)
{
    post([w = worker, captureId, playbackId] { w->set_devices(captureId, playbackId); });
}

void QSipClient::ping(int token)
{
    post([w = worker, token] { w->ping(token); });
}
