// The play-audio dialog's microphone: the capture, its blocks to the microphone
// senders and to the recording for the outside service, and the level meter.
#include "intercom/VPlayAudioDialog.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "db/server.h"
#include "db/servers.h"
#include "intercom/MicrophoneSocket.h"
#include "intercom/VMicLevel.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QIODevice>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>

void VPlayAudioDialog::attachCapture(utils::audio_capture* capture, QIODevice* device)
{
    if (capture_device)
        disconnect(capture_device, nullptr, this, nullptr);
    if (input && input != capture)
        disconnect(input, &utils::audio_capture::failed, this, nullptr);
    if (input != capture)
        owns_input = false;
    input = capture;
    capture_device = device;
    if (device)
        connect(device, &QIODevice::readyRead, this, &VPlayAudioDialog::processReadData);
    // Queued: the handler deletes the capture that tells it.
    if (capture)
        connect(capture, &utils::audio_capture::failed, this, &VPlayAudioDialog::onCaptureFailed,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void VPlayAudioDialog::onCaptureFailed(int error)
{
    if (!capture_device)
        return;
    logs::old_log(QStringLiteral("PlayAudioDialog, audio input error: %1").arg(error));
    stopMicrophone();
    setControlsState(idle);
    warn(QStringLiteral("Ошибка."), QStringLiteral("Во время передачи звука произошла ошибка."));
}

void VPlayAudioDialog::attachRecording(QFile* file)
{
    recording = file;
    owns_recording = false;
}

void VPlayAudioDialog::processReadData()
{
    if (!capture_device)
        return;
    int n = input ? input->bytes_ready() : 0;
    const QByteArray block = capture_device->readAll();
    if (n == 0)
        n = block.size();
    emit audioData(block);
    if (recording && recording->isOpen())
        recording->write(block);
    const QAudioFormat format = input ? input->format() : QAudioFormat();
    const double level = blockLevel(block, n, format);
    qDebug() << level;
    mic_level->setLevel(level);
    mic_level->repaint();
}

void VPlayAudioDialog::createAudioInput()
{
    listInputDevices();
    const QVariant data = audie_device_combo_box->currentData(Qt::UserRole);
    const QAudioDeviceInfo device = data.isValid() ? data.value<QAudioDeviceInfo>() : QAudioDeviceInfo();
    input = make_capture ? make_capture(device, preferredFormat(), this)
                         : utils::make_audio_input(device, preferredFormat(), this, sender_clock);
    owns_input = true;
}

void VPlayAudioDialog::onButtonMicrophoneClicked()
{
    if (capture_device) {
        stopMicrophone();
        setControlsState(idle);
        return;
    }
    if (!input)
        createAudioInput();
    setControlsState(microphone_on);
    // A trial start shows whether the device can record at all.
    QIODevice* trial = input->start();
    const int code = input->error_code();
    if (!trial || code != 0) {
        logs::old_log(QStringLiteral("PlayAudioDialog, audio input start error: %1").arg(code));
        warn(QStringLiteral("Ошибка!"), QStringLiteral("Не удалось инициализировать устройство записи."));
        input->stop();
        if (owns_input)
            delete input.data();
        input = nullptr;
        setControlsState(idle);
        return;
    }
    input->stop();
    if (!startMicrophone()) {
        stopMicrophone();
        setControlsState(idle);
    }
}

bool VPlayAudioDialog::startMicrophone()
{
    if (!chooseTargets()) {
        warn(QStringLiteral("Ошибка!"), QStringLiteral("Необходимо выбрать хотя бы один домофон."));
        return false;
    }
    setControlsState(waiting);
    if (!startMicrophoneSockets(direct_ids))
        return false;
    startRecording(outside_devices);
    attachCapture(input, input->start());
    return capture_device != nullptr;
}

bool VPlayAudioDialog::startMicrophoneSockets(const QList<int>& camera_ids)
{
    if (camera_ids.isEmpty())
        return true;
    db::server* main = db::servers::instance()->find(QString());
    api::client* api = main ? main->api() : nullptr;
    sessions = api ? api->openIntercomAudioSessions(camera_ids) : QJsonArray();
    qDebug().noquote() << QString::fromUtf8(QJsonDocument(sessions).toJson(QJsonDocument::Compact));
    if (sessions.isEmpty()) {
        warn(QStringLiteral("Ошибка!"), QStringLiteral("Данные для связи не получены."));
        return false;
    }
    for (const QJsonValue& session : sessions) {
        auto* sender = new MicrophoneSocket(session.toObject(), codec_combo->currentText());
        auto* thread = new QThread(this);
        sender->moveToThread(thread);
        connect(thread, &QThread::started, sender, &MicrophoneSocket::start);
        connect(thread, &QThread::finished, sender, &MicrophoneSocket::stop);
        connect(thread, &QThread::finished, sender, &QObject::deleteLater);
        connect(this, &VPlayAudioDialog::audioData, sender, [sender](const QByteArray& block) { sender->offer(block); },
                Qt::DirectConnection);
        // A sender the operator stopped before it connected reports no connection:
        // that report, queued already or not, says nothing.
        const QPointer<MicrophoneSocket> running(sender);
        connect(sender, &MicrophoneSocket::error, this, [this, running](int code) {
            if (running && microphoneSockets().contains(running.data()))
                onCommonError(code);
        });
        connect(sender, &MicrophoneSocket::onConnected, this, [this] {
            mic_level->show();
            playing_label->hide();
        });
        connect(sender, &MicrophoneSocket::onDisconnected, this, [this] {
            mic_level->hide();
            playing_label->show();
        });
        connect(thread, &QThread::finished, mic_level, qOverload<>(&QWidget::update));
        microphoneThreads().append(thread);
        microphoneSockets().append(sender);
        thread->start(QThread::InheritPriority);
    }
    return true;
}

bool VPlayAudioDialog::startRecording(const QList<QPair<QString, QString>>& devices)
{
    if (devices.isEmpty())
        return true;
    recording_folder = std::make_shared<QTemporaryDir>();
    if (!recording_folder->isValid()) {
        qWarning("Failed to create temporary directory.");
        recording_folder.reset();
        return false;
    }
    recording = new QFile(recording_folder->path() + QStringLiteral("/output.wav"));
    owns_recording = true;
    if (!recording->open(QIODevice::WriteOnly)) {
        qWarning("Failed to create temporary directory.");
        delete recording;
        recording = nullptr;
        recording_folder.reset();
        return false;
    }
    recording->write(QByteArray(wav_header_bytes, '\0'));
    if (direct_ids.isEmpty())
        mic_level->show();
    return true;
}

void VPlayAudioDialog::stopMicrophone()
{
    if (capture_device) {
        disconnect(capture_device, nullptr, this, nullptr);
        capture_device->close();
    }
    capture_device = nullptr;
    if (input) {
        recorded_format = input->format();
        input->stop();
        if (owns_input)
            delete input.data();
        input = nullptr;
    }
    QList<int> ids;
    while (!microphoneSockets().isEmpty()) {
        MicrophoneSocket* sender = microphoneSockets().takeFirst();
        ids << sender->sessionId();
        disconnect(this, nullptr, sender, nullptr);
        // Its thread's end stops and deletes it.
        sender->request_stop();
    }
    while (!microphoneThreads().isEmpty()) {
        QThread* thread = microphoneThreads().takeFirst();
        thread->exit(0);
        if (thread->wait(sender_wait_ms)) {
            delete thread;
        } else {
            thread->setParent(nullptr);
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        }
    }
    closeSessions(ids);
    sessions = QJsonArray();
    if (!outside_devices.isEmpty() && recording && owns_recording) {
        const int seconds = finishRecording(*recording, recorded_format);
        const QString path = QFileInfo(*recording).absoluteFilePath();
        sputnik_failure_shown = false;
        for (const auto& device : outside_devices)
            startSputnik(device.first, device.second, path, seconds * 1000, recording_folder);
        outside_devices.clear();
        mic_level->hide();
    }
    if (owns_recording)
        delete recording;
    recording = nullptr;
    owns_recording = false;
    recording_folder.reset();
    direct_ids.clear();
}
