// The SIP process's side of its channel to the program: it makes the SIP endpoint
// (the module's QSipClient) with the options it was started with, carries out the
// program's calls that come on its standard input and writes the endpoint's signals,
// its journal lines and its state (core running, registration, sound devices and
// their lists) to the channel as frames (sip_frame_reader.h). Its input's end (the
// program closed it, or ended) ends the process.
#pragma once

#include "sip/sip_engine.h"
#include "sip/sip_frame_reader.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

class QSocketNotifier;
class QTimer;

namespace db::sip {

class host : public QObject
{
    Q_OBJECT

public:
    // How often the state is looked at and, when it changed, written.
    static constexpr int status_interval_ms = 2000;

    // Reads frames from input_fd and writes them to output_fd.
    host(int input_fd, int output_fd, QObject* parent = nullptr);
    ~host() override;

    // Makes the endpoint (through make, the module's entry point) and starts reading.
    void start(const engine_options& options, make_engine_function make);

    // Writes one journal line to the program (any thread).
    static void log(const QString& text);
    static void error(const QString& text);

private slots:
    void on_incoming_call(int callID, const QString& callerID);
    void on_end_call(int callID);
    void on_state(bool active, int error);
    void on_sound(bool present);
    void on_call_sound(int callID, bool available);
    void on_alive(int token);

private:
    void read_input();
    void handle(const QJsonObject& message);
    void write(const QJsonObject& message);
    void write_status(bool always);
    // The input ended: the endpoint stops (unregistering), then the process ends.
    void finish();

    int input;
    int output;
    frame_reader reader;
    QSocketNotifier* notifier = nullptr;
    QTimer* status_timer = nullptr;
    engine* sip = nullptr;
    QJsonObject last_status;
    bool removing = false;
};

} // namespace db::sip
