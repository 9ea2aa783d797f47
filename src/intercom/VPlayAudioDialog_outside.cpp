// The play-audio dialog's intercoms of the outside intercom service: one
// SputnikThread per intercom with the file (or the WAV made back from its G.711),
// their ending, and the first failure of a start shown to the operator.
#include "intercom/VPlayAudioDialog.h"

#include "intercom/SputnikThread.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QSpinBox>

namespace {

const QString outside_sender_error_title = QStringLiteral("Ошибка.");

} // namespace

void VPlayAudioDialog::startSputnikThreads(const QList<QPair<QString, QString>>& devices, const prepared_file& file,
                                           std::shared_ptr<QTemporaryDir> folder)
{
    if (devices.isEmpty())
        return;
    QString path = played_path;
    int seconds = 0;
    if (!audio_unconverted && !file.wav_path.isEmpty()) {
        path = file.wav_path;
        seconds = file.wav_seconds;
    } else {
        folder.reset();
    }
    if (seconds == 0)
        seconds = playSeconds(path);
    for (const auto& device : devices)
        startSputnik(device.first, device.second, path, seconds * 1000, folder);
}

void VPlayAudioDialog::startSputnik(const QString& serial, const QString& token, const QString& path, int milliseconds,
                                   const std::shared_ptr<QTemporaryDir>& folder)
{
    auto* thread = new SputnikThread(serial, token, path, repeats_spin_box->value(), milliseconds);
    if (sputnik_service)
        thread->set_service(*sputnik_service);
    thread->set_sleeper(sender_sleeper);
    thread->set_clock(sender_clock);
    connect(thread, &SputnikThread::failed, this, &VPlayAudioDialog::onSputnikFailed);
    connect(thread, &SputnikThread::error, this, &VPlayAudioDialog::onSputnikError);
    connect(thread, &SputnikThread::playing, this, &VPlayAudioDialog::visualiseAudioPlaying);
    sputnikThreads().append(thread);
    if (folder)
        sputnik_folders.insert(thread, folder);
    thread->start(QThread::InheritPriority);
}

void VPlayAudioDialog::endSputnik(SputnikThread* thread, int wait_ms)
{
    disconnect(thread, nullptr, this, nullptr);
    thread->stop();
    thread->exit(0);
    const std::shared_ptr<QTemporaryDir> folder = sputnik_folders.take(thread);
    if (thread->wait(wait_ms)) {
        delete thread;
        return;
    }
    // Its file stays until it ends.
    connect(thread, &QThread::finished, thread, [thread, folder] { thread->deleteLater(); });
}

void VPlayAudioDialog::onSputnikError(int)
{
    auto* thread = qobject_cast<SputnikThread*>(sender());
    if (thread && sputnikThreads().removeOne(thread))
        endSputnik(thread, sender_wait_ms);
    goIdleWhenDone();
}

void VPlayAudioDialog::onSputnikFailed(int reason)
{
    auto* thread = qobject_cast<SputnikThread*>(sender());
    if (!thread || !sputnikThreads().contains(thread) || sputnik_failure_shown)
        return;
    sputnik_failure_shown = true;
    QString why;
    switch (SputnikIntercom::failure(reason)) {
    case SputnikIntercom::failure::no_address:
        why = QStringLiteral("Не задан адрес сервиса домофонов.");
        break;
    case SputnikIntercom::failure::no_reply:
        why = QStringLiteral("Сервис домофонов не ответил.");
        break;
    case SputnikIntercom::failure::file:
        why = QStringLiteral("Файл не удалось передать сервису домофонов.");
        break;
    default:
        why = QStringLiteral("Сервис домофонов отклонил запрос.");
        break;
    }
    warn(outside_sender_error_title, QStringLiteral("Звук не отправлен через сервис домофонов. %1").arg(why));
}
