// The web views of the program's pages as the program drives them. Their one
// implementation (VWebEngineView, on Qt WebEngine) lives in a module of its own,
// "velunar_web", which the program loads when a web view is first made or when the
// engine is started ahead of it (start_engine): a session that does neither loads
// none of the web engine's libraries.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QByteArray;
class QObject;
class QWebEngineView;
class QWidget;

namespace widgets::web {

struct view_options {
    // A link that the page opens in a new browser tab opens in the view itself;
    // without it, no new window of any kind opens.
    bool tabs_in_place = false;
};

// What became of a download that the view saves itself.
enum class download_state { in_progress, completed, cancelled, interrupted };

struct download_report {
    download_state state = download_state::in_progress;
    qint64 received = 0;
    // 0 or less while the size is unknown.
    qint64 total = 0;
    // The file it is saved to.
    QString path;
};

struct download_handler {
    // Asked for each download that the view's own page offers (every view shares
    // one profile and hears only its own): the file the view saves it to; empty
    // declines it, and the engine saves nothing.
    std::function<QString(const QUrl& url, const QString& suggested_path)> ask;
    // Each change of a download the view saves: its progress while it runs, then its end.
    std::function<void(const download_report& report)> report;
};

// A web view. widget() is the view itself, a QWidget with the signals
// urlChanged(QUrl), loadStarted(), loadProgress(int) and loadFinished(bool); it
// belongs to the parent it was made with. GUI thread.
class view
{
public:
    virtual ~view() = default;

    virtual QWidget* widget() = 0;
    // The same object as the engine's own view class, for code that links the engine.
    virtual QWebEngineView* engine_view() = 0;
    virtual QUrl url() const = 0;
    virtual void load(const QUrl& url) = 0;
    // A form POST of body (application/x-www-form-urlencoded).
    virtual void post(const QUrl& url, const QByteArray& body) = 0;
    virtual void set_html(const QString& html) = 0;
    // Stops the page's loading.
    virtual void stop() = 0;
    // Sets the cookie name=value for url's host, path "/", in the view's profile.
    virtual void set_cookie(const QByteArray& name, const QByteArray& value, const QUrl& url) = 0;
    // Whether the page's scripts may read the clipboard and paste from it.
    virtual void set_script_clipboard(bool access, bool paste) = 0;
    // Handles the downloads of the view's own page from now on. Without a handler
    // the view does not touch the engine's profile (that would start the engine).
    virtual void set_download_handler(download_handler handler) = 0;
    // Cancels and drops the download the view saves, accepted last, when it runs.
    virtual void cancel_download() = 0;
};

// The module's entry points: "velunar_web_make_view", and "velunar_web_start_step",
// which takes the engine's start one step further (see start_engine) and tells
// whether a step is left.
using make_view_function = view* (*)(const view_options& options, QWidget* parent);
using start_step_function = bool (*)(int step);

// Loads the module (the first call; beside the executable, else where the build put
// it, else by the system's library path) and makes a view owned by parent. Null
// when the module cannot be loaded: the journal says why, once. GUI thread.
view* make_view(const view_options& options, QWidget* parent);

// Starts the web engine ahead of the first web view, so that opening it later does
// not hold the GUI thread for the engine's start (a second or more on a loaded
// machine). The start runs from the event loop in steps, each its own turn: the
// module loads on a worker thread; then the engine's shared profile starts (the
// engine's processes with it); then a hidden page makes the first page process and
// goes once it has loaded (or after start_page_limit_ms). `done` is called on the
// GUI thread at the end, with whether the engine started, unless `context` is gone.
// Without a display (the engine aborts there), or when a start has begun already,
// nothing starts and `done` is called at once with engine_started(). GUI thread.
void start_engine(QObject* context, std::function<void(bool started)> done = {});
// A start has run to its end (start_engine), or a view has been made.
bool engine_started();

constexpr int start_page_limit_ms = 10000;

} // namespace widgets::web
