#include "sip/sip_sound.h"

#include "sip/sip_module_log.h"

#include <linphone++/audio_device.hh>
#include <linphone++/call.hh>
#include <linphone++/call_stats.hh>
#include <linphone++/core.hh>

#include <linphone/api/c-call-stats.h>
#include <linphone/core.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/mssndcard.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <dlfcn.h>

#include <cstring>

namespace db::sip {

namespace {

// mediastreamer2's name of its PulseAudio driver.
const char shared_connection_driver[] = "PulseAudio";

MSSndCardManager* card_manager(const std::shared_ptr<linphone::Core>& core)
{
    auto* c_core = static_cast<LinphoneCore*>(linphone::Object::sharedPtrToCPtr(core));
    MSFactory* factory = c_core ? linphone_core_get_ms_factory(c_core) : nullptr;
    return factory ? ms_factory_get_snd_card_manager(factory) : nullptr;
}

// ALSA keeps its configuration, with the sound server's plugin as "default" only
// when a server ran at its first reading, until it is told to read it again.
void reread_alsa_configuration()
{
    using free_global_fn = int (*)();
    static const auto free_global =
        reinterpret_cast<free_global_fn>(dlsym(RTLD_DEFAULT, "snd_config_update_free_global"));
    if (free_global)
        free_global();
}

// The client configuration files libpulse would read, in its order: the one
// PULSE_CLIENTCONFIG names, else the system's and the user's, each with its ".d"
// folder.
QStringList pulse_client_configurations(const QString& own)
{
    const QString named = qEnvironmentVariable("PULSE_CLIENTCONFIG");
    if (!named.isEmpty() && QFileInfo(named).absoluteFilePath() != QFileInfo(own).absoluteFilePath())
        return {named};
    QStringList files;
    const auto add = [&files](const QString& file) {
        files.append(file);
        const QDir dotted(file + QStringLiteral(".d"));
        for (const QString& name : dotted.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
            files.append(dotted.filePath(name));
    };
    add(QStringLiteral("/etc/pulse/client.conf"));
    add(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pulse/client.conf"));
    return files;
}

} // namespace

bool keep_sound_memory_unshared(const QString& folder)
{
    const QString own = QDir(folder).absoluteFilePath(QStringLiteral("pulse-client.conf"));
    QByteArray text = "# The sound server clients of this process: no memory shared with the server.\n";
    for (const QString& file : pulse_client_configurations(own)) {
        if (QFileInfo(file).isFile())
            text += ".include " + QFile::encodeName(file) + '\n';
    }
    text += "enable-shm = no\n";
    QSaveFile out(own);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        db::sip::module_log(QStringLiteral("sip. cannot write %1: the sound server may share memory with the calls")
                                .arg(QDir::toNativeSeparators(own)));
        return false;
    }
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(own));
    return true;
}

void drop_shared_sound_connection(const std::shared_ptr<linphone::Core>& core)
{
    MSSndCardManager* manager = card_manager(core);
    if (!manager)
        return;
    // The driver's description, through one of its devices, else by the library's
    // own name for it (a server without devices lists none).
    MSSndCardDesc* driver = nullptr;
    for (const bctbx_list_t* item = ms_snd_card_manager_get_list(manager); item; item = item->next) {
        auto* card = static_cast<MSSndCard*>(item->data);
        if (card && card->desc && card->desc->driver_type
            && std::strcmp(card->desc->driver_type, shared_connection_driver) == 0) {
            driver = card->desc;
            break;
        }
    }
    if (!driver)
        driver = static_cast<MSSndCardDesc*>(dlsym(RTLD_DEFAULT, "pulse_card_desc"));
    if (driver) {
        ms_snd_card_manager_unregister_desc(manager, driver);
        db::sip::module_log(QStringLiteral("sip. the sound server is reached through ALSA, a connection per call"));
    }
    reload_sound_devices(core);
}

void reload_sound_devices(const std::shared_ptr<linphone::Core>& core)
{
    reread_alsa_configuration();
    const quiet_library_log quiet;
    core->reloadSoundDevices();
}

bool has_sound_devices(const std::shared_ptr<linphone::Core>& core)
{
    bool records = false;
    bool plays = false;
    for (const auto& device : core->getExtendedAudioDevices()) {
        records = records || device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
        plays = plays || device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
    }
    return records && plays;
}

std::uint64_t sent_sound_packets(const std::shared_ptr<linphone::Call>& call)
{
    const std::shared_ptr<linphone::CallStats> stats = call ? call->getAudioStats() : nullptr;
    if (!stats)
        return 0;
    const auto* c_stats = static_cast<const LinphoneCallStats*>(linphone::Object::sharedPtrToCPtr(stats));
    const rtp_stats_t* rtp = c_stats ? linphone_call_stats_get_rtp_stats(c_stats) : nullptr;
    return rtp ? rtp->packet_sent : 0;
}

} // namespace db::sip
