// A copy of the executable in a fresh folder (its application folder) with fresh XDG
// folders, run as a real process, so a test can tell which files a run wrote.
#pragma once

#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>

namespace {

struct run_result {
    bool finished = false;
    int code = 0;
    QByteArray err;
};

class sandbox
{
public:
    sandbox()
    {
        program = dir.file(QStringLiteral("bin/velunar"));
        QDir().mkpath(dir.file(QStringLiteral("bin")));
        QFile::copy(QStringLiteral(VELUNAR_EXECUTABLE_PATH), program);
        for (const char* sub : {"config", "data", "cache", "tmp"})
            QDir().mkpath(dir.file(QString::fromLatin1(sub)));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (platform.isEmpty()) {
            // No platform and no display at all, as on a server without a desktop.
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QString::fromLatin1(name));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("TMPDIR"), dir.file(QStringLiteral("tmp")));
        // The launcher's socket then lives in a per-user folder inside TMPDIR.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // On an X display the GL driver's own shader cache would be a file in the user folders.
        env.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
        return env;
    }

    void start(QProcess& process, const QStringList& arguments) const
    {
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
    }

    run_result run(const QStringList& arguments, int timeout_ms = testsupport::process_deadline_ms) const
    {
        QProcess process;
        start(process, arguments);
        run_result result;
        result.finished = process.waitForFinished(timeout_ms);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.code = process.exitCode();
        result.err = process.readAllStandardError();
        return result;
    }

    // Every file under the sandbox but the executable itself.
    QStringList written_files() const
    {
        QStringList files;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path != program)
                files << QDir(dir.path()).relativeFilePath(path);
        }
        return files;
    }

    testsupport::temp_dir dir;
    QString program;
    // The copy's Qt platform: a window the test drives needs "xcb"; empty: none and
    // no display.
    QString platform = QStringLiteral("offscreen");
};

} // namespace
