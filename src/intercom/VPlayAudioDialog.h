// The play-audio dialog: a sound file or the live microphone to several door
// intercoms at once. Intercoms reached directly get G.711 over TCP through audio
// sessions of the main server (one PlayAudioThread or MicrophoneSocket per
// session); intercoms of the outside intercom service get a WAV file uploaded (one
// SputnikThread each), for the microphone the recording made while it was on.
#pragma once

#include "core/utils/audio_capture.h"
#include "core/utils/wav.h"
#include "intercom/SputnikIntercom.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtMultimedia/QAudioFormat>
#include <QtWidgets/QDialog>

#include <memory>
#include <optional>

class MicrophoneSocket;
class PlayAudioThread;
class QCheckBox;
class QComboBox;
class QDataStream;
class QFile;
class QIODevice;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTemporaryDir;
class QThread;
class SputnikThread;
class VMicLevel;
class VSearch;

namespace utils {
class clock;
class sleeper;
}

class VPlayAudioDialog : public QDialog
{
    Q_OBJECT

public:
    // The codec choices: index 0 µ-law ("G.711U"), 1 A-law ("G.711A").
    enum codec_index { ulaw = 0, alaw = 1 };
    // Why loadAudioFile gave nothing.
    enum class load_error {
        none,
        unreadable,    // the file cannot be opened
        unconvertible, // a WAV of another encoding or sample size (8-bit, compressed)
        broken,        // a WAV whose "fmt " or "data" chunk is missing or truncated, or
                       // whose channels or rate no recording has
        too_large,     // a file larger than max_wav_bytes
    };
    // What setControlsState shows.
    enum controls_state { idle = 0, file_playing = 1, microphone_on = 2, waiting = 3 };
    static constexpr int wav_header_bytes = 44;
    // Sound files larger than this are not loaded, and no WAV larger is written.
    static constexpr qint64 max_wav_bytes = utils::wav::max_bytes;
    // The level meter is full from this peak on, for every sample format.
    static constexpr quint32 full_scale_peak = 4096;
    // How long stopping waits for a file or microphone sender, and for an outside
    // service sender when the operator stops.
    static constexpr int sender_wait_ms = 5000;
    static constexpr int outside_stop_wait_ms = 300;
    // The status line counts up to this many dots, then starts again.
    static constexpr int max_dots = 8;
    static constexpr int max_repeats = 999999;
    // The width of every message box of the dialog, whatever its text: no narrower
    // than the widest box Qt makes on its own, so that no text widens one.
    static constexpr int message_box_width = 500;

    explicit VPlayAudioDialog(QWidget* parent = nullptr);
    ~VPlayAudioDialog() override;

    // The intercom cameras to choose from ("Name", "CameraID", "Devices" with
    // "SerialNumber", "Token", "Name"); shows the dialog.
    void setIntercoms(const QJsonArray& cameras);
    QJsonArray intercoms() const { return intercom_list; }

    // A file named "*.wav" in any letter case: its 16-bit PCM, at any rate and
    // channel count, as 8000 Hz mono G.711 of the codec; any other file: its bytes
    // unchanged. False, with the reason in *why, when nothing can be sent.
    static bool loadAudioFile(const QString& path, QByteArray& audio, int codec, load_error* why = nullptr);
    // The 44-byte PCM WAV header; the stream stays little-endian for the samples.
    static void writeWavHeader(QDataStream& stream, int data_size, int channels, int sample_rate,
                               int bits_per_sample);
    // Writes G.711 audio as 8000 Hz mono 16-bit PCM to "<folder>/output.wav"; the
    // play time in whole seconds, or -1 when the file cannot be written or would be
    // larger than max_wav_bytes (a Qt warning says so). The file's path goes to *written.
    static int writeG711Wav(const QString& folder, const QByteArray& audio, int codec, QString* written = nullptr);
    // What preparing the chosen file gives: the audio for the direct intercoms and,
    // when a folder was given, the WAV written back from it for the outside service.
    struct prepared_file {
        QByteArray audio;
        bool loaded = false;
        load_error why = load_error::none;
        QString wav_path;     // empty: none written
        int wav_seconds = -1; // its play time
    };
    // loadAudioFile and, when `wav_folder` is set and the file loaded, writeG711Wav
    // into it. Runs on any thread.
    static prepared_file prepareFile(const QString& path, int codec, const QString& wav_folder);
    // The play time of a file sent as it is: a WAV's data size by its byte rate when
    // its header reads, else the size after a 44-byte header at 16000 bytes a second.
    static int playSeconds(const QString& path);
    // Completes the header of a microphone recording (captured PCM behind 44
    // placeholder bytes) for the capture format and closes it; its play time.
    static int finishRecording(QFile& file, const QAudioFormat& format);
    // The peak of the first n bytes of the block (never beyond it) as a level from 0
    // to 1 (full_scale_peak and above are 1).
    static double blockLevel(const QByteArray& block, int n, const QAudioFormat& format);
    // The capture format asked of the recording device: 8000 Hz mono 16-bit signed
    // little-endian PCM.
    static QAudioFormat preferredFormat();

    // The senders that run, for the whole program (touched on the GUI thread only).
    static QList<PlayAudioThread*>& playAudioThreads();
    static QList<QThread*>& microphoneThreads();
    static QList<MicrophoneSocket*>& microphoneSockets();
    static QList<SputnikThread*>& sputnikThreads();

    // The microphone capture whose blocks processReadData handles, and the recording
    // they are appended to (null: none); the dialog does not take ownership.
    void attachCapture(utils::audio_capture* capture, QIODevice* device);
    void attachRecording(QFile* file);
    VMicLevel* micLevel() const { return mic_level; }

    // Seams: how the recording device is opened (utils::make_audio_input when
    // unset), the pauses of the senders started from now on, the outside service's
    // address and certificate rule (the application settings when unset).
    void setCaptureFactory(utils::capture_factory factory) { make_capture = std::move(factory); }
    void setSenderSleeper(utils::sleeper* s) { sender_sleeper = s; }
    void setSputnikService(const SputnikIntercom::service& where) { sputnik_service = where; }
    // The clock the outside service's time-outs and the silence of the microphone
    // (utils::capture_stall_ms) are measured in (the system's when unset).
    void setSenderClock(utils::clock* c) { sender_clock = c; }

signals:
    // Each captured microphone block.
    void audioData(QByteArray block);

public slots:
    void onButtonPlayAudioClicked();
    void onBrowseButtonClicked();
    void onButtonMicrophoneClicked();
    // On every readyRead of the capture device.
    void processReadData();
    void visualiseAudioPlaying();
    // The error signal of a file sender (0 done, 1 no connection, 3 a write failed)
    // or of a microphone sender (2 no connection).
    void onCommonError(int errorType);
    // The error signal of an outside service sender (0 done, 3 failed).
    void onSputnikError(int errorType);
    // Why an outside service sender failed: the first failure of a start is shown.
    void onSputnikFailed(int reason);
    // The microphone capture stopped on an error while sending: everything stops
    // and the operator is told.
    void onCaptureFailed(int error);
    void visualiseMicrophoneLevel(double level);
    void onSelectAll(bool value);
    void onListItemChanged(QListWidgetItem* item);

protected:
    // The first show lists the sound inputs.
    void showEvent(QShowEvent* event) override;
    // Return or Enter repeated by a held key presses no button.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    // Lists the sound inputs (the system's enumeration takes long) into the device
    // choice and the journal, once: at the first show or the first capture.
    void listInputDevices();
    void logInputDevices();
    void filterList(const QString& text);
    void setControlsState(int state);
    // Fills direct_ids and outside_devices from the checked items; false when none.
    bool chooseTargets();
    // A warning box on the dialog, message_box_width wide; the dialog is disabled
    // while it is open.
    void warn(const QString& title, const QString& text);

    bool startPlaying();
    bool startPlayThreads(const QList<int>& camera_ids, const QByteArray& file_audio);
    // The rest of a start once the file has been prepared off the GUI thread.
    void onFilePrepared(const prepared_file& file, const std::shared_ptr<QTemporaryDir>& folder);
    void startSputnikThreads(const QList<QPair<QString, QString>>& devices, const prepared_file& file,
                             std::shared_ptr<QTemporaryDir> folder);
    void startSputnik(const QString& serial, const QString& token, const QString& path, int milliseconds,
                      const std::shared_ptr<QTemporaryDir>& folder);
    void stopPlaying();
    // Ends one outside service sender: stop request, a wait of at most wait_ms, and
    // its deletion (on its end when it still runs).
    void endSputnik(SputnikThread* thread, int wait_ms);
    // Ends one file sender the same way; its session id.
    int endPlayThread(PlayAudioThread* thread);
    void closeSessions(const QList<int>& ids);
    void goIdleWhenDone();

    bool startMicrophone();
    bool startMicrophoneSockets(const QList<int>& camera_ids);
    bool startRecording(const QList<QPair<QString, QString>>& devices);
    void stopMicrophone();
    void createAudioInput();

    QByteArray audio;
    // The file of the last start. Each start and each stop counts the run on: a file
    // prepared for an earlier run is not played. A number rather than the thread,
    // which may be gone before its end is handled here.
    QString played_path;
    quint64 preparing_run = 0;
    QJsonArray sessions;
    int repeat_counter = 1;
    // A sender of the current pass ended with 0: the next pass may start.
    bool pass_played = false;
    // The loaded file is a WAV that cannot be turned into G.711 (sent unchanged to
    // the outside service only).
    bool audio_unconverted = false;
    QList<QPair<QString, QString>> outside_devices;
    QList<int> direct_ids;
    QJsonArray intercom_list;

    QPointer<utils::audio_capture> input;
    bool owns_input = false;
    QPointer<QIODevice> capture_device;
    QFile* recording = nullptr;
    bool owns_recording = false;
    std::shared_ptr<QTemporaryDir> recording_folder;
    QAudioFormat recorded_format;
    // The temporary folder each outside sender reads from, kept while it runs.
    QHash<SputnikThread*, std::shared_ptr<QTemporaryDir>> sputnik_folders;

    utils::capture_factory make_capture;
    utils::sleeper* sender_sleeper = nullptr;
    utils::clock* sender_clock = nullptr;
    // The failure of an outside service sender has been shown since the last start.
    bool sputnik_failure_shown = false;
    std::optional<SputnikIntercom::service> sputnik_service;

    QLabel* top_label = nullptr;
    QCheckBox* select_all = nullptr;
    QLabel* codec_label = nullptr;
    QComboBox* codec_combo = nullptr;
    VSearch* search = nullptr;
    QListWidget* list = nullptr;
    QPushButton* file_btn = nullptr;
    QSpinBox* repeats_spin_box = nullptr;
    QLineEdit* file_line_edit = nullptr;
    QPushButton* browse_btn = nullptr;
    QPushButton* mic_btn = nullptr;
    QComboBox* audie_device_combo_box = nullptr;
    QLabel* playing_label = nullptr;
    VMicLevel* mic_level = nullptr;
    bool input_devices_listed = false;
};
