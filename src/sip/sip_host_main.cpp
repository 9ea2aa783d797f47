// The SIP process ("velunar-sip"): the program starts it with the endpoint's options
// as arguments and speaks to it over its standard input and output (sip_host.h).
// Its standard output is the channel alone: what the libraries print goes to its
// standard error.
#include "sip/sip_host.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

extern "C" db::sip::engine* velunar_sip_make_engine(const db::sip::engine_options& options, QObject* parent,
                                                     db::sip::log_sink log, db::sip::log_sink error_log);

int main(int argc, char* argv[])
{
    // The channel keeps the standard output's pipe; the descriptor 1 goes to stderr.
    const int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (channel < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    // The terminal's signals reach the program too, which then ends this process
    // through its channel, once the account is unregistered.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption folder(QStringLiteral("folder"), QString(), QStringLiteral("folder"));
    const QCommandLineOption start_timeout(QStringLiteral("start-timeout"), QString(), QStringLiteral("ms"));
    const QCommandLineOption grammar(QStringLiteral("identity-grammar"), QString(), QStringLiteral("name"));
    const QCommandLineOption sound_check(QStringLiteral("sound-check"), QString(), QStringLiteral("ms"));
    const QCommandLineOption use_files(QStringLiteral("use-files"));
    parser.addOptions({folder, start_timeout, grammar, sound_check, use_files});
    if (!parser.parse(app.arguments()))
        return 2;

    db::sip::engine_options options;
    options.folder = parser.value(folder);
    if (parser.isSet(start_timeout))
        options.start_timeout_ms = parser.value(start_timeout).toInt();
    if (parser.isSet(grammar))
        options.identity_grammar = parser.value(grammar);
    if (parser.isSet(sound_check))
        options.sound_check_ms = parser.value(sound_check).toInt();
    options.use_files = parser.isSet(use_files);

    db::sip::host channel_host(STDIN_FILENO, channel);
    channel_host.start(options, &velunar_sip_make_engine);
    return app.exec();
}
