// The sound devices of a SIP library core (liblinphone over mediastreamer2) on Linux,
// kept usable when the desktop's sound server stops, restarts or is not there yet.
//
// mediastreamer2's own PulseAudio driver holds one connection to the sound server
// for the whole process: once the server goes, that connection stays failed for good
// (a device reload does not remake it), and every sound filter its devices make after
// that is left without its stream and written through, which ends the process (the
// next call's sound, even the INVITE that prepares it). The core therefore drops that
// driver and reaches the server through ALSA only (its "default" device is the sound
// server's plugin when one runs), whose every stream opens a connection of its own:
// the next call uses the server that is there then, and a server that is gone fails
// that stream alone. A server that was not there when the process read ALSA's
// configuration is found by reading it again before a reload.
//
// A call's recording reaches the rest of the call at the pace of the call's own ticker
// on the system's clock, whatever blocks the microphone hands its sound over in: the
// echo canceller plays the door's sound on the speaker as the recording comes, so a
// microphone of blocks of seconds would otherwise let the speaker play only a moment
// of each block.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace linphone {
class Call;
class Core;
} // namespace linphone

namespace db::sip {

// A call's recording that the microphone handed over early waits at most this long,
// and is cut to recording_backlog_steady_ms when it stayed above that for a whole
// recording_backlog_window_ms (a microphone whose clock runs ahead of the system's).
constexpr int recording_backlog_max_ms = 5000;
constexpr int recording_backlog_steady_ms = 100;
constexpr int recording_backlog_window_ms = 5000;
// A microphone that hands over nothing for this long has stopped: its recording is
// no longer made up with silence, and the call's sound is then seen lost.
constexpr int recording_gap_max_ms = 2500;

// A call's ALSA playback keeps this much silence ahead of the call's sound, given
// when the stream starts and again when it ran dry (under playback_dry_ms waiting):
// a hold-up of the ticker or the sound server shorter than that leaves no gap.
constexpr int playback_lead_ms = 150;
constexpr int playback_dry_ms = 5;

// The sound server's client library (libpulse, under ALSA's plugin) shares memory
// with the server for the sound it receives; when the server dies while a block of
// that memory is in use, the library's thread waits for its release while holding
// the lock the user of the block waits for, and the call's sound thread, then the SIP
// thread that stops it, hang for good. The process's sound server clients made from
// now on send their sound over the socket instead: a client configuration in
// `folder` that reads the system's and the user's own, then turns shared memory off,
// is named by PULSE_CLIENTCONFIG. Before the core is made; false when the file
// cannot be written (logged).
bool keep_sound_memory_unshared(const QString& folder);

// Takes the library's own PulseAudio driver out of the core's sound devices, has the
// calls' ALSA recordings handed on steadily (once per process) and lists the devices
// again. Once, right after the core starts, on its thread.
void drop_shared_sound_connection(const std::shared_ptr<linphone::Core>& core);

// Reads ALSA's configuration again and lists the core's sound devices anew, with the
// library's own lines about missing devices kept out of the journal. Only while no
// call runs (the devices of a running call's sound would go under it). The core's
// thread.
void reload_sound_devices(const std::shared_ptr<linphone::Core>& core);

// The core lists a device that records and one that plays.
bool has_sound_devices(const std::shared_ptr<linphone::Core>& core);

// RTP packets the call's sound has sent so far (0 before its sound runs).
std::uint64_t sent_sound_packets(const std::shared_ptr<linphone::Call>& call);

} // namespace db::sip
