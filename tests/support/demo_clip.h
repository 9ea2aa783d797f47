// The demo's camera pictures for the tests that sign in to the demo server: a clip
// made with ffmpeg, and the helper that runs such a program to its end.
#pragma once

#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QRgb>

namespace testsupport {

// Runs the program to its end within process_deadline_ms (killed past it); its
// standard output and error, merged, into output when given. True when it ended
// normally with 0.
inline bool run_program(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(process_deadline_ms)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A clip of seconds of one colour with a white mark moving along its top edge, as
// the demo's cameras show: FLV, H.264 with its parameter sets repeated at every key
// frame.
inline bool make_demo_clip(const QString& path, QRgb color, int seconds, QString* output)
{
    const QString source = QStringLiteral("color=c=0x%1:s=640x360:r=25:d=%2")
                               .arg(color & 0xffffff, 6, 16, QLatin1Char('0'))
                               .arg(seconds);
    return run_program(QStringLiteral("ffmpeg"),
                       {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-vf",
                        "drawbox=x='mod(t*160\\,600)':y=0:w=40:h=36:color=white:t=fill", "-c:v", "libx264", "-preset",
                        "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-bsf:v",
                        "dump_extra=freq=keyframe", "-f", "flv", path},
                       output);
}

} // namespace testsupport
