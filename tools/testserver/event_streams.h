// The service's event stream, "GET /events/<SessionID>": 401 for an unknown
// session, else an event stream held open, chunked (one chunk per push) or plain
// (no length, ended by closing). Tests push bytes to the open streams, set the
// status of the next ones and close them through "/_control/events/...".
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testserver {

class control;
class store;

class event_streams
{
public:
    explicit event_streams(store& data);

    // The stream route (logged like API requests) and the control commands.
    void add_routes(httplib::Server& http, control& ctl);
    // Closes every open stream, releases held answers and restores the defaults
    // (chunked, status 200, not held).
    void reset();
    // Wakes and ends every stream so that the server can stop.
    void shutdown();

private:
    struct stream {
        std::deque<std::string> pending;
        bool closing = false;
    };

    void serve(const httplib::Request& req, httplib::Response& res);
    // Waits for the stream's next piece; false when it is to end.
    bool next_piece(const std::shared_ptr<stream>& s, std::string& piece);
    void forget(int id);

    store& data;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    bool chunked = true;
    int status = 200;
    bool holding = false; // answers of new streams wait until released
    int next_id = 1;
    std::map<int, std::shared_ptr<stream>> open;
};

} // namespace testserver
