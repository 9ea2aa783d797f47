// A stand-in program for the SIP process tests: it starts the SIP process through
// the program's own engine (files in place of sound devices, the folder given as its
// one argument), writes "sip-process <id>" as a line once the SIP process runs (its
// other lines are the journal's), and waits to be ended.
#include "sip/sip_process_engine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    db::sip::engine_options options;
    options.folder = QString::fromLocal8Bit(argv[1]);
    options.use_files = true;
    db::sip::process_engine engine(options, nullptr);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &look, [&] {
        if (engine.child_pid() <= 0 || !engine.running())
            return;
        std::printf("sip-process %lld\n", static_cast<long long>(engine.child_pid()));
        std::fflush(stdout);
        look.stop();
    });
    look.start(50);
    return app.exec();
}
