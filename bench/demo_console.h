// What the console benches share: the demo account (its data and user file, no SIP
// server) on a test server, signed in, with one live encode (640 × 360 at 25 fps)
// relayed to cameras 1–4 and the main window shown (1600 × 900) with "Офис" playing
// them; the demo's live event kinds and a few JPEG pictures for them.
#pragma once

#include "mainwindow/MainWindow.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace bench {

// One of the demo's live event kinds: subject, its cameras, the picture's size
// (none for motion).
struct demo_kind {
    int subject;
    QString name;
    QList<int> cameras;
    QSize picture;
};

// Motion, line crossing, plate and face.
const QList<demo_kind>& demo_kinds();

// After the application is made: offscreen windows may all close, Qt's messages are
// dropped (the offscreen platform warns of every popup), the user folders are a
// sandbox's and the journal stays off standard output.
void quiet_console_process();

// Runs the event loop for `ms` milliseconds.
void settle(int ms);

class demo_console
{
public:
    demo_console();
    ~demo_console();

    // Everything up to the main window with its four cells playing and the event
    // stream open; false (with a line on standard error) otherwise. The live encode
    // runs for live_s seconds; log_file writes the log file into log_folder.
    bool start(int live_s, bool log_file);
    int playing_cells() const;

    testsupport::temp_dir work;
    QString log_folder;
    // Frames of a moving test picture at each pictured kind's size.
    QList<QByteArray> pictures;
    testsupport::test_server server;
    std::unique_ptr<settings::manager> manager;
    std::unique_ptr<MainWindow> window;
    // Changes to the account's user settings before the main window is built (none
    // by default).
    std::function<void(settings::user_settings&)> before_window;

private:
    bool make_pictures(const QString& media);
    bool prepare_data(const QString& data);

    QProcess encoder;
};

} // namespace bench
