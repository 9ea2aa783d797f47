#include "test_media.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QtTest/QtTest>

namespace testmedia {

namespace {

QStringList video_input(const QString& size, double seconds)
{
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds)};
}

QStringList h264_output()
{
    return {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-bf", "0", "-pix_fmt", "yuv420p"};
}

QStringList sound_input(double seconds)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds)};
}

bool run_ffmpeg(const QStringList& arguments, QString* message)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-v", "error", "-y"} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *message = QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        return false;
    }
    return true;
}

// Writes the clip into `target`; parts joined by appending their bytes.
bool make(clip which, const QString& target, QString* message)
{
    const QString ts = QStringLiteral("mpegts");
    switch (which) {
    case clip::h264_aac:
        return run_ffmpeg(video_input("1280x720", 4) + sound_input(4) + h264_output()
                              + QStringList{"-c:a", "aac", "-ar", "48000", "-f", ts, target},
                          message);
    case clip::h264_silent:
        return run_ffmpeg(video_input("1280x720", 4) + h264_output() + QStringList{"-f", ts, target}, message);
    case clip::h264_g711:
        return run_ffmpeg(video_input("1280x720", 4) + sound_input(4) + h264_output()
                              + QStringList{"-c:a", "pcm_mulaw", "-f", "matroska", target},
                          message);
    case clip::audio_only:
        return run_ffmpeg(sound_input(2) + QStringList{"-c:a", "aac", "-ar", "48000", "-f", ts, target}, message);
    case clip::quadrants: {
        QStringList colours;
        for (const char* c : {"red", "lime", "blue", "white"})
            colours << "-f" << "lavfi" << "-i" << QStringLiteral("color=c=%1:s=640x360:r=25:d=60").arg(c);
        return run_ffmpeg(colours
                              + QStringList{"-filter_complex", "[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack"}
                              + h264_output() + QStringList{"-f", ts, target},
                          message);
    }
    case clip::color:
        return run_ffmpeg(QStringList{"-f", "lavfi", "-i",
                                      QStringLiteral("color=c=0x%1:s=640x360:r=25:d=60").arg(color_rgb, 6, 16, QLatin1Char('0'))}
                              + h264_output() + QStringList{"-f", ts, target},
                          message);
    case clip::timestamp_jump:
    case clip::size_change: {
        const bool jump = which == clip::timestamp_jump;
        const QString first = target + QStringLiteral(".1");
        const QString second = target + QStringLiteral(".2");
        const bool made =
            run_ffmpeg(video_input(jump ? "1280x720" : "640x360", 2) + h264_output() + QStringList{"-f", ts, first},
                       message)
            && run_ffmpeg(video_input("1280x720", 2) + h264_output()
                              + (jump ? QStringList{"-output_ts_offset", "3600"} : QStringList{})
                              + QStringList{"-f", ts, second},
                          message);
        QFile a(first);
        QFile b(second);
        bool joined = false;
        if (made && a.open(QIODevice::Append) && b.open(QIODevice::ReadOnly))
            joined = a.write(b.readAll()) > 0;
        a.close();
        b.close();
        QFile::remove(second);
        if (!joined) {
            QFile::remove(first);
            return false;
        }
        return QFile::rename(first, target);
    }
    }
    return false;
}

} // namespace

QString folder()
{
    return QStringLiteral(VELUNAR_TEST_MEDIA_DIR);
}

QString file_name(clip which)
{
    switch (which) {
    case clip::h264_aac: return QStringLiteral("h264_aac.ts");
    case clip::h264_silent: return QStringLiteral("h264_silent.ts");
    case clip::h264_g711: return QStringLiteral("h264_g711.mkv");
    case clip::audio_only: return QStringLiteral("audio_only.ts");
    case clip::timestamp_jump: return QStringLiteral("timestamp_jump.ts");
    case clip::size_change: return QStringLiteral("size_change.ts");
    case clip::quadrants: return QStringLiteral("quadrants.ts");
    case clip::color: return QStringLiteral("color.ts");
    }
    return {};
}

QString path(clip which)
{
    QDir().mkpath(folder());
    const QString target = folder() + QLatin1Char('/') + file_name(which);
    if (QFile::exists(target))
        return target;
    // Test processes run side by side: each makes its own copy and renames it in.
    const QString temporary = target + QStringLiteral(".%1.part").arg(QUuid::createUuid().toString(QUuid::Id128));
    QString message;
    if (!make(which, temporary, &message)) {
        QFile::remove(temporary);
        qWarning("ffmpeg could not make %s: %s", qPrintable(file_name(which)), qPrintable(message));
        return {};
    }
    if (!QFile::exists(target))
        QFile::rename(temporary, target);
    QFile::remove(temporary);
    return target;
}

} // namespace testmedia
