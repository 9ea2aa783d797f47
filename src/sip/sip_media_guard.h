// A call's media from its peer only: the RTP and RTCP that reach the call's media
// ports from any other source are dropped before the call's receive path, so another
// host's packets cost the call none of its sound (its jitter buffer would otherwise
// follow their stream and leave the door's aside).
#pragma once

#include <memory>

namespace linphone {
class Call;
}

namespace db::sip {

// Puts the guard on the call's sound stream (RTP and RTCP), once per stream
// transport; `seen` holds the transport guarded last (the Call's own) and is updated.
// The peer is the address the call sends its media to (the door's from its SDP). The
// core's thread, while the call's streams run.
void keep_media_to_the_peer(const std::shared_ptr<linphone::Call>& call, int call_id, void** seen);

} // namespace db::sip
