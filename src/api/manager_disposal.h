// Where the blocking requests' network access managers end: a manager's destructor
// waits up to 5 s for its HTTP thread, which a peer can keep busy (a flood of interim
// "100 Continue" heads), so the thread that made the request never destroys it.
#pragma once

class QNetworkAccessManager;

namespace api::transport {

// Takes the manager, whose replies are deleted, and deletes it on a thread kept for
// this alone, so that the caller goes on at once. Called on the manager's own thread.
void dispose_manager(QNetworkAccessManager* manager);

} // namespace api::transport
