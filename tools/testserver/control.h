// The test-control interface under "/_control/": forced answers for the API
// ("rules"), the request log, session expiry and reset.
#pragma once

#include <httplib.h>

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace testserver {

class store;

// How the next request(s) to one API path are answered instead of the normal way.
struct rule {
    int id = 0;
    std::string path;        // lower case; "*" matches every API path and "/update"
    int remaining = 1;       // answers left; 0 means until reset
    int delay_ms = 0;        // wait before answering
    int status = 0;          // HTTP status; 0 keeps 200
    std::optional<int> error_code;
    QString error_text;
    bool malformed = false;  // a body that is not valid JSON
    std::optional<std::string> body;
    std::string content_type = "application/json"; // of body

    // True when the rule gives the answer itself (not only a delay).
    bool answers() const { return status != 0 || error_code || malformed || body; }
};

class control
{
public:
    explicit control(store& data);

    void add_routes(httplib::Server& http);

    // Adds a request to the log (path, raw body, headers, the decoded form items and
    // URL query items).
    void record(const httplib::Request& req);

    // Logs the request, then lets the first rule for path (lower case) delay or
    // answer it. True when res now holds the answer.
    bool intercept(const httplib::Request& req, const std::string& path, httplib::Response& res);

    // Wakes every delayed request so that the server can stop.
    void shutdown();

private:
    // The first rule for this path (lower case), with one of its answers used up.
    std::optional<rule> take_rule(const std::string& path);

    // Waits for the rule's delay, then writes its answer when it gives one. True
    // when res now holds the answer (also when the server stops during the delay).
    bool apply(const rule& r, httplib::Response& res);

    void add_rule(const httplib::Request& req, httplib::Response& res);
    void list_requests(httplib::Response& res);

    store& data;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::deque<rule> rules;
    int next_rule_id = 1;
    std::deque<std::pair<QJsonObject, size_t>> log;   // entry and its body size
    size_t log_bytes = 0;
    qint64 next_seq = 1;
    qint64 dropped = 0;
};

} // namespace testserver
