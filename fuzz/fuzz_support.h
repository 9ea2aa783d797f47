// What the fuzz targets share: the Qt application a target needs, Qt's messages
// and the program's journal kept quiet, Qt's JSON parser outside the leak check, and
// a scratch folder for targets that go through files.
#pragma once

#include "core/logs/journal.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtGlobal>

#include <sanitizer/lsan_interface.h>

namespace fuzz {

// Makes the application object once (QCoreApplication or QGuiApplication), with the
// target's name as its program name; a GUI one runs on the offscreen platform.
// Call it at the start of every run: only the first call does anything.
template <typename Application>
void ensure_application(const char* name)
{
    static Application* app = [name] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static QByteArray program(name);
        static char* argv[] = {program.data(), nullptr};
        return new Application(argc, argv);
    }();
    Q_UNUSED(app);
}

// Drops every message given to Qt's logging (qWarning() and the like): parsers that
// warn about nearly every fuzzed input would otherwise fill the disk with the log.
inline void silence_qt_messages()
{
    static const QtMessageHandler former =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Q_UNUSED(former);
}

// Keeps the program's journal off stdout and out of memory: records it kept would
// look like a leak after every run to libFuzzer, which then makes a whole leak check
// each time. For targets that link the journal (velunar_core).
inline void quiet_journal()
{
    logs::journal::instance()->set_stdout_enabled(false);
    logs::journal::instance()->set_enabled(false);
}

// Qt 5.15's JSON parser leaks the container values of the members it drops as
// duplicates ({"a": [1], "a": [2]}). What it allocates is left out of the leak
// check, and nothing else: every allocation of ours stays in it, and the check keeps
// fast unwinding (Qt's frames carry no frame pointers, so no suppression by name
// could see the parser in a fast-unwound stack).
inline QJsonDocument parse_json(const QByteArray& text, QJsonParseError* error = nullptr)
{
    __lsan::ScopedDisabler qt_parser_only;
    return QJsonDocument::fromJson(text, error);
}

// A folder for the files of the runs, removed at exit: in memory (/dev/shm) where
// there is such a folder, since the targets write a file on every run.
inline QString scratch_folder(const char* name)
{
    static QTemporaryDir temporary(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/%1-XXXXXX").arg(QLatin1String(name))
                                       : QDir::tempPath() + QStringLiteral("/%1-XXXXXX").arg(QLatin1String(name)));
    return temporary.path();
}

} // namespace fuzz
