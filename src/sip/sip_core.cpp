#include "sip/sip_core.h"

#include "sip/sip_module_log.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <linphone++/core.hh>
#include <linphone++/enums.hh>
#include <linphone++/factory.hh>
#include <linphone++/logging_service.hh>
#include <linphone++/logging_service_listener.hh>
#include <linphone++/transports.hh>

#include <belr/grammarbuilder.h>

#include <mutex>

namespace db::sip {

namespace {

// Pause between the iterations of the start.
constexpr unsigned long start_pause_ms = 5;
// How long an unanswered incoming call rings before the library declines it by
// itself: a day, beyond any real ring. A call rings until its caller gives up or
// the operator acts.
constexpr int ring_limit_s = 24 * 3600;

// The library's warnings and errors go to the journal, from whatever thread logs.
class log_forwarder : public linphone::LoggingServiceListener
{
public:
    void onLogMessageWritten(const std::shared_ptr<linphone::LoggingService>&, const std::string& domain,
                             linphone::LogLevel, const std::string& message) override
    {
        db::sip::module_log(QStringLiteral("sip. %1: %2").arg(QString::fromStdString(domain), QString::fromStdString(message)));
    }
};

void forward_library_log()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::shared_ptr<linphone::LoggingService> service = linphone::LoggingService::get();
        service->setLogLevel(linphone::LogLevel::Warning);
        service->addListener(std::make_shared<log_forwarder>());
    });
}

} // namespace

bool core_running(const std::shared_ptr<linphone::Core>& core)
{
    return core && core->getGlobalState() == linphone::GlobalState::On;
}

bool grammar_present(const QString& name)
{
    if (belr::GrammarLoader::get().load(name.toStdString()))
        return true;
    db::sip::module_error(QStringLiteral("sip. the SIP library's grammar %1 is missing (Debian package "
                                         "linphone-common): the SIP client does not start")
                              .arg(name));
    return false;
}

std::shared_ptr<linphone::Core> start_core(
    const QString& folder, bool use_files, int timeout_ms,
    const std::function<bool(const std::shared_ptr<linphone::Core>&)>& before_round)
{
    forward_library_log();
    if (!QDir().mkpath(folder)) {
        db::sip::module_log(QStringLiteral("sip. cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
        return nullptr;
    }
    const std::shared_ptr<linphone::Factory> factory = linphone::Factory::get();
    // The library puts its file names right after these paths: with the separator,
    // its files go inside the folder rather than beside it.
    const std::string inside = QDir(folder).absolutePath().toStdString() + '/';
    factory->setConfigDir(inside);
    factory->setDataDir(inside);
    const std::shared_ptr<linphone::Core> core = factory->createCore("", "", nullptr);
    if (!core) {
        db::sip::module_log(QStringLiteral("sip. cannot create the core"));
        return nullptr;
    }
    const std::shared_ptr<linphone::Transports> transports = factory->createTransports();
    transports->setUdpPort(-1);
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    transports->setDtlsPort(0);
    core->setTransports(transports);
    core->enableIpv6(false);
    core->enableVideoCapture(false);
    core->enableVideoDisplay(false);
    // The calls' sound on a free port the system picks: the library's fixed 7078,
    // bound with address reuse, let a second SIP program on the machine take this
    // one's sound.
    core->setAudioPort(-1);
    core->setRing("");
    core->setIncTimeout(ring_limit_s);
    // Chat is no feature of this client: a MESSAGE gets 501 Not Implemented.
    core->disableChat(linphone::Reason::NotImplemented);
    core->setUseFiles(use_files);
    if (core->start() != 0)
        db::sip::module_log(QStringLiteral("sip. the core did not start"));
    QElapsedTimer waited;
    waited.start();
    while (!core_running(core) && waited.elapsed() < timeout_ms) {
        if (!before_round || before_round(core))
            core->iterate();
        if (!core_running(core))
            QThread::msleep(start_pause_ms);
    }
    if (!core_running(core))
        db::sip::module_log(QStringLiteral("sip. the core is not running after %1 ms").arg(timeout_ms));
    return core;
}

} // namespace db::sip
