#include "support/test_support.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

namespace {

const QString script = QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_media.py");
constexpr int width = 640;
constexpr int height = 360;

struct run_result {
    bool finished = false;
    int code = -1;
    QByteArray output;
};

run_result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    run_result r;
    r.finished = process.waitForFinished(300000);
    if (!r.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.output = process.readAllStandardOutput() + process.readAllStandardError();
    return r;
}

// The grey picture of the clip at that second, read back by ffmpeg.
QByteArray frame(const QString& clip, int second)
{
    const run_result r = run(QStringLiteral("ffmpeg"), {"-hide_banner", "-v", "error", "-ss", QString::number(second),
                                                        "-i", clip, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                                        "gray", "-"});
    return r.code == 0 ? r.output : QByteArray();
}

// Pixels whose grey differs by more than a coding step between seconds 1 and 2.
int changed_pixels(const QString& clip)
{
    const QByteArray a = frame(clip, 1);
    const QByteArray b = frame(clip, 2);
    if (a.size() != width * height || b.size() != a.size())
        return -1;
    int changed = 0;
    for (int i = 0; i < a.size(); ++i)
        changed += qAbs(int(quint8(a[i])) - int(quint8(b[i]))) > 16 ? 1 : 0;
    return changed;
}

} // namespace

// The demo's camera clips as tools/demo.sh makes them: every one moves.
class demo_media_test : public QObject
{
    Q_OBJECT

private slots:
    void every_clip_moves()
    {
        testsupport::temp_dir folder;
        // A still clip left from an earlier demo run: colour bars without anything moving.
        const run_result still = run(QStringLiteral("ffmpeg"),
                                     {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "smptebars=size=640x360:rate=25", "-t", "4", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-pix_fmt", "yuv420p", "-f", "flv", folder.file("camera4.flv")});
        QVERIFY2(still.code == 0, still.output.constData());
        QCOMPARE(changed_pixels(folder.file("camera4.flv")), 0);

        const run_result made = run(QStringLiteral("python3"), {script, "--folder", folder.path(), "--seconds", "4"});
        QVERIFY2(made.finished && made.code == 0, made.output.constData());
        for (int camera = 1; camera <= 4; ++camera) {
            const QString clip = folder.file(QStringLiteral("camera%1.flv").arg(camera));
            QVERIFY2(QFileInfo(clip).size() > 0, qPrintable(clip));
            const int changed = changed_pixels(clip);
            QVERIFY2(changed >= 1000, qPrintable(QStringLiteral("camera %1: %2 pixels changed").arg(camera).arg(changed)));
        }
        // A second run keeps the moving clips as they are.
        const QDateTime made_at = QFileInfo(folder.file("camera1.flv")).lastModified();
        const run_result again = run(QStringLiteral("python3"), {script, "--folder", folder.path(), "--seconds", "4"});
        QVERIFY2(again.code == 0, again.output.constData());
        QCOMPARE(QFileInfo(folder.file("camera1.flv")).lastModified(), made_at);
    }
};

VELUNAR_TEST(demo_media_test)
#include "test_demo_media.moc"
