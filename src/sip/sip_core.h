// Making and starting one SIP library core (liblinphone) with a folder of its own:
// UDP on a random port only, no IPv6, no video, no ring of its own, and no time
// limit of its own on an unanswered incoming call (a day).
#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace linphone {
class Core;
}

namespace db::sip {

// Makes the folder (config and data of the core), then the core, starts it and
// iterates it until it runs, at most timeout_ms. Null when the folder or the core
// cannot be made (logged); otherwise the core, running or not (see core_running).
// before_round, when given, runs once the core listens and before each round of it;
// a round it answers false for is left out.
// The library reads its factory's folders at the start: cores are started one
// after another on the thread that then drives them. use_files: calls play and
// record files in place of sound devices.
std::shared_ptr<linphone::Core> start_core(
    const QString& folder, bool use_files, int timeout_ms,
    const std::function<bool(const std::shared_ptr<linphone::Core>&)>& before_round = {});

bool core_running(const std::shared_ptr<linphone::Core>& core);

// Whether the library's grammar of that name loads; a journal error says which is
// missing when it does not.
bool grammar_present(const QString& name);

} // namespace db::sip
