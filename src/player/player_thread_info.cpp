// What the player tells of its stream: the bytes received over the last window,
// and the stream information text built from them on the info timer.
#include "player/player_thread.h"

#include <QtCore/QStringList>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Takes the counts made at or before `limit` out of the window and its sum.
void drop_older_than(QList<QPair<qint64, uint>>& window, quint64& sum, qint64 limit)
{
    while (!window.isEmpty() && window.first().first <= limit)
        sum -= window.takeFirst().second;
}

} // namespace

void PlayerThread::countReceivedBytes(uint n)
{
    if (!infoRunning)
        return;
    const qint64 now = clock->steady_ms();
    QMutexLocker locker(&bytesMutex);
    bytesWindow.append(qMakePair(now, n));
    bytesSum += n;
    drop_older_than(bytesWindow, bytesSum, now - bytes_window_ms);
}

void PlayerThread::setInfoTimerActive(bool active)
{
    if (active == infoActive)
        return;
    infoActive = active;
    infoRunning = active;
    ++infoGeneration;
    if (active)
        armInfoTimer();
}

void PlayerThread::armInfoTimer()
{
    const quint64 generation = infoGeneration;
    clock->single_shot(info_interval_ms, this, [this, generation] {
        if (generation != infoGeneration)
            return;
        onInfoTimer();
        armInfoTimer();
    });
}

QString PlayerThread::streamInfo() const
{
    return infoText;
}

int64_t PlayerThread::ptsStep(int64_t pts, int64_t previous)
{
    int64_t step = 0;
    if (pts == AV_NOPTS_VALUE || previous == AV_NOPTS_VALUE || __builtin_sub_overflow(pts, previous, &step))
        return AV_NOPTS_VALUE;
    return step;
}

QString PlayerThread::ptsText(int64_t pts, int64_t diff) const
{
    if (pts == AV_NOPTS_VALUE)
        return QStringLiteral("? %1").arg(QStringLiteral("+?"), 3);
    return QStringLiteral("%1 %2")
        .arg(quint32(pts))
        .arg(diff == AV_NOPTS_VALUE ? QStringLiteral("+?") : QStringLiteral("+%1").arg(diff), 3);
}

QString PlayerThread::bufferText(const AVThread* thread, const QString& tag) const
{
    QString state;
    if (!thread)
        state = QStringLiteral("n/a");
    else if (bufferSize <= 0)
        state = QStringLiteral("-");
    else
        state = QStringLiteral("%1 %2")
                    .arg(QString::number(double(thread->fill_percentage()), 'f', 1) + QLatin1Char('%'))
                    .arg(thread->is_prebuffering() ? QStringLiteral("L") : QStringLiteral("N"));
    return QStringLiteral("%1: %2").arg(tag, state);
}

void PlayerThread::onInfoTimer()
{
    const quint32 fps = framesCounter->value();
    if (fps == 0)
        return;
    QStringList tags;
    if (videoCodec)
        tags << QString::fromUtf8(videoCodec->name).toUpper();
    if (startTime.isValid())
        tags << QStringLiteral("AR");
    if (hwDevice)
        tags << QStringLiteral("HW");
    if (keyFramesOnly)
        tags << QStringLiteral("K");
    quint64 bytes = 0;
    {
        const qint64 now = clock->steady_ms();
        QMutexLocker locker(&bytesMutex);
        drop_older_than(bytesWindow, bytesSum, now - bytes_window_ms);
        bytes = bytesSum;
    }
    const double kbps = double(bytes) * 8.0 / 1000.0 / double(bytes_window_ms / 1000);
    QString text = QStringLiteral("%1×%2 @ %3 FPS, %4 kbps")
                       .arg(sourceSize.width())
                       .arg(sourceSize.height())
                       .arg(fps)
                       .arg(qint64(kbps));
    if (detailedInfo) {
        QMutexLocker locker(&threadMutex);
        QString tail;
        if (videoThread) {
            const uint length = gop;
            tail += QStringLiteral("\nGoP: %1, VPTS: %2")
                        .arg(length == 0 ? QStringLiteral("-") : QString::number(length))
                        .arg(ptsText(videoPts, videoPtsDiff));
        }
        if (audioThread && !audioThread->is_muted()) {
            const int64_t delay = ptsStep(videoPts, audioPts);
            const bool known = delay != AV_NOPTS_VALUE;
            tail += QStringLiteral("\nDelay: %1 (%2s), APTS: %3")
                        .arg(known ? QString::number(delay) : QStringLiteral("?"), 3)
                        .arg(known ? QString::number(double(delay) * av_q2d(audioThread->time_base()), 'f', 2)
                                   : QStringLiteral("?"))
                        .arg(ptsText(audioPts, audioPtsDiff));
        }
        text += QStringLiteral("\n%1, %2, %3s, P%4%5%6")
                    .arg(bufferText(videoThread, QStringLiteral("VB")), bufferText(audioThread, QStringLiteral("AB")))
                    .arg(bufferSize.load())
                    .arg(playerKind)
                    .arg(tags.isEmpty() ? QString() : QStringLiteral(", ") + tags.join(QStringLiteral(", ")))
                    .arg(tail);
    }
    infoText = text;
    emit onStreamInfo(text);
}
