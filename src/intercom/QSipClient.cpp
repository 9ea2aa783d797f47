#include "intercom/QSipClient.h"

#include "intercom/sip_module_log.h"
#include "intercom/Account.h"
#include "intercom/Call.h"
#include "intercom/sip_core.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <linphone++/audio_device.hh>
#include <linphone++/core.hh>
#include <linphone++/enums.hh>

namespace {

std::shared_ptr<linphone::AudioDevice> device_by_id(const std::shared_ptr<linphone::Core>& core, const std::string& id)
{
    for (const auto& device : core->getExtendedAudioDevices()) {
        if (device->getId() == id)
            return device;
    }
    return nullptr;
}

} // namespace

// The module's entry point (see db::sip::make_engine).
extern "C" Q_DECL_EXPORT db::sip::engine* velunar_sip_make_engine(const db::sip::engine_options& options,
                                                                   QObject* parent, db::sip::log_sink log)
{
    db::sip::set_module_log(log);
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
    if (ticker)
        ticker->stop();
    delete sip_account;
    sip_account = nullptr;
    if (core)
        core->stop();
}

void QSipClient::start_library(const options& settings)
{
    const QString folder = settings.folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sip")
                               : settings.folder;
    core = db::sip::start_core(folder, settings.use_files, settings.start_timeout_ms);
    if (!running())
        return;
    if (const auto input = core->getDefaultInputAudioDevice())
        default_input = input->getId();
    if (const auto output = core->getDefaultOutputAudioDevice())
        default_output = output->getId();
    ticker = new QTimer(this);
    ticker->setInterval(iterate_interval_ms);
    connect(ticker, &QTimer::timeout, this, &QSipClient::iterate);
    ticker->start();
}

bool QSipClient::running() const
{
    return db::sip::core_running(core);
}

void QSipClient::iterate()
{
    // The library's reports leave through queued signals, so nothing here runs an
    // event loop; the guard keeps a nested one from iterating inside iterate.
    if (iterating || !core)
        return;
    iterating = true;
    core->iterate();
    iterating = false;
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
    if (sip_account)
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
    sip_account = new Account(core, this);
    account_data = QStringList{serverAddress, serverPort, user, password};
    connect(sip_account, &Account::incomingCall, this, &QSipClient::incomingCall, Qt::QueuedConnection);
    connect(sip_account, &Account::endCall, this, &QSipClient::endCall, Qt::QueuedConnection);
    connect(sip_account, &Account::regStateChanged, this, &QSipClient::onRegStateChanged, Qt::QueuedConnection);
    sip_account->setup(serverAddress, serverPort, user, password);
}

bool QSipClient::has_account_for(const QString& serverAddress, const QString& serverPort, const QString& user,
                                 const QString& password) const
{
    return sip_account && account_data == QStringList{serverAddress, serverPort, user, password};
}

void QSipClient::refreshAccount()
{
    if (sip_account)
        sip_account->refresh();
}

void QSipClient::onRegStateChanged(bool active, int error)
{
    registered = active;
    emit stateChanged(active, error);
}

void QSipClient::answer(int callID)
{
    if (!sip_account)
        return;
    if (Call* call = sip_account->findCall(callID))
        call->accept();
}

void QSipClient::reject(int callID)
{
    if (!sip_account)
        return;
    Call* call = sip_account->findCall(callID);
    if (!call)
        return;
    // Off the list first: the library reports the end from inside the decline or
    // hang-up, and that report must not find the call any more.
    sip_account->removeCall(call);
    call->end();
    delete call;
}

void QSipClient::removeAccount()
{
    registered = false;
    if (!sip_account)
        return;
    sip_account->shutdown();
    disconnect(sip_account, nullptr, this, nullptr);
    delete sip_account;
    sip_account = nullptr;
    account_data.clear();
    emit stateChanged(false, 0);
}

QList<db::sip::device_entry> QSipClient::device_entries() const
{
    QList<db::sip::device_entry> entries;
    if (!core)
        return entries;
    for (const auto& device : core->getExtendedAudioDevices()) {
        db::sip::device_entry entry;
        entry.name = QString::fromStdString(device->getDeviceName());
        entry.records = device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
        entry.plays = device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
        entries.append(entry);
    }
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
    if (!core)
        return;
    const std::list<std::shared_ptr<linphone::AudioDevice>> listed = core->getExtendedAudioDevices();
    const std::vector<std::shared_ptr<linphone::AudioDevice>> devices(listed.begin(), listed.end());
    const auto pick = [&](int id, const std::string& fallback) -> std::shared_ptr<linphone::AudioDevice> {
        const db::sip::device_choice choice = db::sip::choose_device(id, static_cast<int>(devices.size()));
        if (choice.what == db::sip::device_choice::listed)
            return devices.at(static_cast<size_t>(choice.index));
        if (choice.what == db::sip::device_choice::system_default)
            return device_by_id(core, fallback);
        return nullptr;
    };
    if (const auto input = pick(captureId, default_input))
        core->setDefaultInputAudioDevice(input);
    if (const auto output = pick(playbackId, default_output))
        core->setDefaultOutputAudioDevice(output);
}
