// The test-control interface under "/_control/": forced answers for the API
// ("rules"), the request log, session expiry, reset, the list of unavailable
// cameras and the raw listener's scripts.
#pragma once

#include "form.h"
#include "transport.h"

#include <httplib.h>

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace testserver {

class raw_listener;
class store;

// How a connection is ended instead of being answered.
enum class drop_kind { none, close, reset };

// How the next request(s) to one API path are answered instead of the normal way.
struct rule {
    int id = 0;
    std::string path;        // lower case; "*" matches every API path and "/update"; any other path itself
    form_pairs form;         // items the request must carry (body form or URL query)
    int remaining = 1;       // answers left; 0 means until reset
    int delay_ms = 0;        // wait before answering
    int status = 0;          // HTTP status; 0 keeps 200
    std::optional<int> error_code;
    QString error_text;
    bool malformed = false;  // a body that is not valid JSON
    std::optional<std::string> body;
    std::string content_type = "application/json"; // of body or body_size
    // Transport
    drop_kind drop = drop_kind::none;
    body_shape shape;        // drip, generated body ("body_size"), declared length or none
    // Media paths only: the stream holds still, or the connection is cut, once this
    // many bytes of it have been sent.
    std::optional<uint64_t> stall_after;
    std::optional<uint64_t> cut_after;
    // A shaped body notes the time its bytes sent first reached this many.
    std::optional<uint64_t> mark_after;
    // Extra answer headers, as given ("Content-Disposition", "Location" ...)
    std::vector<std::pair<std::string, std::string>> headers;

    // True when the rule gives the answer itself (not only a delay or a shape).
    bool answers() const { return status != 0 || error_code || malformed || body || shape.generated; }
    bool breaks_stream() const { return stall_after || cut_after; }
    bool shapes() const
    {
        return shape.drip.bytes > 0 || shape.generated || shape.declared_length || shape.no_length || shape.packed;
    }
};

class control
{
public:
    // Fills res with the normal answer to a request.
    using answer_fn = std::function<void(httplib::Response&)>;

    control(store& data, raw_listener& raw);

    void add_routes(httplib::Server& http);

    // Adds a request to the log (path, raw body, headers, the decoded form items and
    // URL query items, and the items of extra, such as the parts of a multipart body).
    void record(const httplib::Request& req, const QJsonObject& extra = QJsonObject());

    // Logs the request (with extra), then answers it: through the first rule for path
    // (lower case) that matches it (delay, forced answer, transport fault), else with
    // normal.
    void serve(const httplib::Request& req, const std::string& path, httplib::Response& res, const answer_fn& normal,
               const QJsonObject& extra = QJsonObject());

    // Wakes every delayed or dripping request so that the server can stop.
    void shutdown();

    // For routes that stream their answer themselves (media): logs the request and
    // takes the first rule for path that matches it.
    std::optional<rule> take_for(const httplib::Request& req, const std::string& path);
    // Writes a rule's own answer (status, body, error).
    void answer_with(const rule& r, httplib::Response& res) { answer(r, res); }
    // Waits ms (0: only checks); false when the server stops meanwhile.
    bool wait(int ms) { return pause(ms); }
    // The folder the media route streams from ("" until set).
    std::string media_folder();
    // The clip a camera's stream addresses play ("" when none is set).
    std::string media_clip(int camera);
    // Whether the clip is an FLV file an encoder is still writing (relayed live).
    bool media_followed(const std::string& name);

private:
    // The first rule for this request, with one of its answers used up.
    std::optional<rule> take_rule(const std::string& path, const httplib::Request& req);
    // Writes the rule's own answer.
    void answer(const rule& r, httplib::Response& res);
    // Waits ms (0: only checks); false when the server stops meanwhile.
    bool pause(int ms);

    void add_rule(const httplib::Request& req, httplib::Response& res);
    void add_raw_script(const httplib::Request& req, httplib::Response& res);
    void set_unavailable_cameras(const httplib::Request& req, httplib::Response& res);
    void set_schemas(const httplib::Request& req, httplib::Response& res);
    void list_requests(httplib::Response& res);
    void list_shaped(httplib::Response& res);

    store& data;
    raw_listener& raw;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::deque<rule> rules;
    int next_rule_id = 1;
    std::deque<std::pair<QJsonObject, size_t>> log;   // entry and its body size
    size_t log_bytes = 0;
    qint64 next_seq = 1;
    qint64 dropped = 0;
    std::string media;
    std::map<int, std::string> camera_clips;
    std::set<std::string> followed_clips;
    // The latest shaped answers, oldest first.
    static constexpr size_t max_shaped = 100;
    std::deque<std::shared_ptr<shaped_record>> shaped;
};

} // namespace testserver
