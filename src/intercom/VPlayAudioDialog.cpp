#include "intercom/VPlayAudioDialog.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/sleeper.h"
#include "db/server.h"
#include "db/servers.h"
#include "intercom/MicrophoneSocket.h"
#include "intercom/PlayAudioThread.h"
#include "intercom/SputnikThread.h"
#include "intercom/VMicLevel.h"
#include "widgets/VSearch.h"
#include "widgets/dialog_runners.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("VPlayAudioDialog", text);
}

api::client* main_api()
{
    db::server* main = db::servers::instance()->find(QString());
    return main ? main->api() : nullptr;
}

const QString error_title = QStringLiteral("Ошибка!");
const QString sender_error_title = QStringLiteral("Ошибка.");

} // namespace

QList<PlayAudioThread*>& VPlayAudioDialog::playAudioThreads()
{
    static QList<PlayAudioThread*> list;
    return list;
}

QList<QThread*>& VPlayAudioDialog::microphoneThreads()
{
    static QList<QThread*> list;
    return list;
}

QList<MicrophoneSocket*>& VPlayAudioDialog::microphoneSockets()
{
    static QList<MicrophoneSocket*> list;
    return list;
}

QList<SputnikThread*>& VPlayAudioDialog::sputnikThreads()
{
    static QList<SputnikThread*> list;
    return list;
}

QAudioFormat VPlayAudioDialog::preferredFormat()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

VPlayAudioDialog::VPlayAudioDialog(QWidget* parent)
    : QDialog(parent)
{
    qRegisterMetaType<QAudioDeviceInfo>();
    buildForm();
    setMinimumSize(700, 500);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("Воспроизвести звук"));

    connect(select_all, &QCheckBox::toggled, this, &VPlayAudioDialog::onSelectAll);
    connect(search, &VSearch::searching, this, &VPlayAudioDialog::filterList);
    connect(file_btn, &QPushButton::clicked, this, &VPlayAudioDialog::onButtonPlayAudioClicked);
    connect(browse_btn, &QPushButton::clicked, this, &VPlayAudioDialog::onBrowseButtonClicked);
    connect(mic_btn, &QPushButton::clicked, this, &VPlayAudioDialog::onButtonMicrophoneClicked);
    connect(list, &QListWidget::itemChanged, this, &VPlayAudioDialog::onListItemChanged);
    for (QPushButton* button : {file_btn, browse_btn, mic_btn})
        button->installEventFilter(this);

    mic_level->hide();
}

namespace {

// A press of Return or Enter that the keyboard repeats while the key is held.
bool repeated_return(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

} // namespace

// A push button clicks, and the dialog clicks its default button, on every press of
// Return, repeated ones included: a held key would turn the microphone or the file
// on and off many times a second, each time opening sessions and connecting to the
// devices. A held key acts once.
bool VPlayAudioDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (repeated_return(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void VPlayAudioDialog::keyPressEvent(QKeyEvent* event)
{
    if (repeated_return(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void VPlayAudioDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    listInputDevices();
}

void VPlayAudioDialog::listInputDevices()
{
    if (input_devices_listed)
        return;
    input_devices_listed = true;
    logInputDevices();
}

VPlayAudioDialog::~VPlayAudioDialog()
{
    stopPlaying();
    stopMicrophone();
}

void VPlayAudioDialog::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VPlayAudioDialog"));
    resize(468, 448);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));

    top_label = new QLabel(this);
    top_label->setObjectName(QStringLiteral("top_label"));
    vertical->addWidget(top_label);

    auto* row2 = new QHBoxLayout();
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    select_all = new QCheckBox(this);
    select_all->setObjectName(QStringLiteral("select_all"));
    row2->addWidget(select_all);
    row2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* codec_row = new QHBoxLayout();
    codec_row->setObjectName(QStringLiteral("horizontalLayout"));
    codec_row->setSpacing(6);
    codec_label = new QLabel(this);
    codec_label->setObjectName(QStringLiteral("codec_label"));
    codec_row->addWidget(codec_label);
    codec_combo = new QComboBox(this);
    codec_combo->setObjectName(QStringLiteral("codec_combo"));
    codec_combo->addItem(QString());
    codec_combo->addItem(QString());
    codec_row->addWidget(codec_combo);
    row2->addLayout(codec_row);
    vertical->addLayout(row2);

    search = new VSearch(this);
    search->setObjectName(QStringLiteral("search"));
    vertical->addWidget(search);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    vertical->addWidget(list);

    auto* row3 = new QHBoxLayout();
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    file_btn = new QPushButton(this);
    file_btn->setObjectName(QStringLiteral("file_btn"));
    file_btn->setCheckable(true);
    row3->addWidget(file_btn);
    row3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    repeats_spin_box = new QSpinBox(this);
    repeats_spin_box->setObjectName(QStringLiteral("repeats_spin_box"));
    repeats_spin_box->setRange(1, max_repeats);
    row3->addWidget(repeats_spin_box);
    file_line_edit = new QLineEdit(this);
    file_line_edit->setObjectName(QStringLiteral("file_line_edit"));
    row3->addWidget(file_line_edit);
    browse_btn = new QPushButton(this);
    browse_btn->setObjectName(QStringLiteral("browse_btn"));
    row3->addWidget(browse_btn);
    vertical->addLayout(row3);

    auto* row4 = new QHBoxLayout();
    row4->setObjectName(QStringLiteral("horizontalLayout_4"));
    mic_btn = new QPushButton(this);
    mic_btn->setObjectName(QStringLiteral("mic_btn"));
    row4->addWidget(mic_btn);
    row4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    audie_device_combo_box = new QComboBox(this);
    audie_device_combo_box->setObjectName(QStringLiteral("audie_device_combo_box"));
    row4->addWidget(audie_device_combo_box);
    vertical->addLayout(row4);

    auto* row5 = new QHBoxLayout();
    row5->setObjectName(QStringLiteral("horizontalLayout_5"));
    row5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    playing_label = new QLabel(this);
    playing_label->setObjectName(QStringLiteral("playing_label"));
    row5->addWidget(playing_label);
    mic_level = new VMicLevel(this);
    mic_level->setObjectName(QStringLiteral("mic_level"));
    mic_level->setMinimumSize(120, 20);
    row5->addWidget(mic_level);
    row5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertical->addLayout(row5);

    // The translation step.
    setWindowTitle(translated("Form"));
    top_label->setText(translated("Выберите домофоны для воспроизведения аудио"));
    select_all->setText(translated("Выбрать все"));
    codec_label->setText(translated("Кодек:"));
    codec_combo->setItemText(ulaw, translated("G.711U"));
    codec_combo->setItemText(alaw, translated("G.711A"));
    codec_combo->setToolTip(translated("Кодек на целевых устройствах"));
    file_btn->setText(translated("Файл"));
    file_btn->setToolTip(translated("Воспроизвести файл"));
    repeats_spin_box->setToolTip(translated("Количество повторений"));
    file_line_edit->setToolTip(translated("Путь к файлу"));
    browse_btn->setText(translated("Обзор..."));
    mic_btn->setText(translated("Микрофон"));
    mic_btn->setToolTip(translated("Отправить звук с микрофона"));
    audie_device_combo_box->setToolTip(translated("Устройство записи звука"));
}

void VPlayAudioDialog::logInputDevices()
{
    const QString prefix = QStringLiteral("PlayAudioDialog: ");
    logs::old_log(QStringLiteral("PlayAudioDialog, availableDevices devices: "));
    const QAudioFormat preferred = preferredFormat();
    // Every input is logged; those of the sound server alone are offered when it
    // runs (utils::input_devices).
    const QList<QAudioDeviceInfo> offered = utils::input_devices();
    for (const QAudioDeviceInfo& device : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
        logs::old_log(QStringLiteral("PlayAudioDialog, %1").arg(device.deviceName()));
        logs::old_log(prefix + QStringLiteral("supported codecs: %1").arg(device.supportedCodecs().join(QLatin1Char(','))));
        for (const int rate : device.supportedSampleRates())
            logs::old_log(prefix + QStringLiteral("supported sample rate: %1").arg(rate));
        for (const int size : device.supportedSampleSizes())
            logs::old_log(prefix + QStringLiteral("supported sample size: %1").arg(size));
        for (const QAudioFormat::Endian order : device.supportedByteOrders())
            logs::old_log(prefix + QStringLiteral("supported byte order: %1").arg(int(order)));
        for (const QAudioFormat::SampleType type : device.supportedSampleTypes())
            logs::old_log(prefix + QStringLiteral("supported sample type: %1").arg(int(type)));
        if (!device.isFormatSupported(preferred)) {
            qDebug("Default format not supported, trying to use the nearest.");
            logs::old_log(QStringLiteral("PlayAudioDialog, Default format not supported, trying to use the nearest"));
            const QAudioFormat nearest = device.nearestFormat(preferred);
            logs::old_log(QStringLiteral("PlayAudioDialog, format: Sample rate %1, chanels %2, sample size %3, codec %4")
                              .arg(nearest.sampleRate())
                              .arg(nearest.channelCount())
                              .arg(nearest.sampleSize())
                              .arg(nearest.codec()));
            continue;
        }
        if (offered.contains(device))
            audie_device_combo_box->addItem(device.deviceName(), QVariant::fromValue(device));
    }
}

void VPlayAudioDialog::setIntercoms(const QJsonArray& cameras)
{
    intercom_list = cameras;
    const QSignalBlocker blocker(list);
    list->clear();
    for (const QJsonValue& value : cameras) {
        const QJsonObject camera = value.toObject();
        auto* item = new QListWidgetItem(camera.value(QStringLiteral("Name")).toString());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        if (camera.value(QStringLiteral("Name")).toString().isEmpty())
            qWarning() << camera;
        item->setData(Qt::UserRole, camera.value(QStringLiteral("CameraID")).toInt());
        for (const QJsonValue& d : camera.value(QStringLiteral("Devices")).toArray()) {
            const QJsonObject device = d.toObject();
            const QString serial = device.value(QStringLiteral("SerialNumber")).toString();
            const QString token = device.value(QStringLiteral("Token")).toString();
            const QString name = device.value(QStringLiteral("Name")).toString();
            if (camera.value(QStringLiteral("Name")).toString().isEmpty() && !name.isEmpty())
                item->setText(name);
            if (!serial.isEmpty() && !token.isEmpty()) {
                item->setData(Qt::UserRole + 1, serial);
                item->setData(Qt::UserRole + 2, token);
            }
        }
        list->addItem(item);
    }
    list->sortItems(Qt::AscendingOrder);
    select_all->blockSignals(true);
    select_all->setChecked(false);
    select_all->blockSignals(false);
    show();
}

void VPlayAudioDialog::filterList(const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void VPlayAudioDialog::onSelectAll(bool value)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->flags() & Qt::ItemIsUserCheckable)
            item->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    }
}

void VPlayAudioDialog::onListItemChanged(QListWidgetItem*)
{
    bool all = list->count() > 0;
    for (int i = 0; i < list->count() && all; ++i)
        all = list->item(i)->checkState() == Qt::Checked;
    // Only the box changes: un-checking one item leaves the others as they are.
    const QSignalBlocker blocker(select_all);
    select_all->setChecked(all);
}

void VPlayAudioDialog::onBrowseButtonClicked()
{
    const QString path = widgets::dialog_runners::run_open_path(this, QStringLiteral("Выброр файла"), QString(), QString());
    if (!path.isEmpty())
        file_line_edit->setText(path);
}

void VPlayAudioDialog::setControlsState(int state)
{
    switch (state) {
    case idle:
        file_btn->setText(translated("Файл"));
        mic_btn->setText(translated("Микрофон"));
        file_btn->setEnabled(true);
        mic_btn->setEnabled(true);
        file_btn->setChecked(false);
        mic_btn->setChecked(false);
        playing_label->hide();
        playing_label->clear();
        break;
    case file_playing:
        file_btn->setText(QStringLiteral("Остановить"));
        mic_btn->setEnabled(false);
        break;
    case microphone_on:
        mic_btn->setText(QStringLiteral("Откл."));
        file_btn->setEnabled(false);
        break;
    case waiting:
        playing_label->setText(QStringLiteral("Подождите..."));
        playing_label->show();
        break;
    default:
        break;
    }
}

bool VPlayAudioDialog::chooseTargets()
{
    direct_ids.clear();
    outside_devices.clear();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString serial = item->data(Qt::UserRole + 1).toString();
        const QString token = item->data(Qt::UserRole + 2).toString();
        if (!serial.isEmpty() || !token.isEmpty())
            outside_devices.append({serial, token});
        else
            direct_ids.append(item->data(Qt::UserRole).toInt());
    }
    return !direct_ids.isEmpty() || !outside_devices.isEmpty();
}

void VPlayAudioDialog::warn(const QString& title, const QString& text)
{
    setEnabled(false);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // A message box takes the width of its text up to 500 px (or half the screen)
    // and wraps beyond it: a row as wide as the box below the text keeps every box
    // of the dialog message_box_width wide, whatever it says.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(message_box_width - margins.left() - margins.right(), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    widgets::dialog_runners::run_box(&box);
    setEnabled(true);
}

void VPlayAudioDialog::onButtonPlayAudioClicked()
{
    if (!file_btn->isChecked()) {
        setControlsState(idle);
        stopPlaying();
        return;
    }
    setControlsState(file_playing);
    if (!startPlaying())
        setControlsState(idle);
}

bool VPlayAudioDialog::startPlaying()
{
    if (!chooseTargets()) {
        warn(error_title, QStringLiteral("Необходимо выбрать хотя бы один домофон."));
        return false;
    }
    const QString path = file_line_edit->text();
    if (path.isEmpty()) {
        warn(error_title, QStringLiteral("Необходимо выбрать аудио файл."));
        return false;
    }
    // Reading and converting a large file takes a while: it is done off the GUI
    // thread, and the start goes on when it is ready.
    setControlsState(waiting);
    sputnik_failure_shown = false;
    played_path = path;
    std::shared_ptr<QTemporaryDir> folder;
    if (!outside_devices.isEmpty() && path.contains(QLatin1String("G711"), Qt::CaseInsensitive)) {
        folder = std::make_shared<QTemporaryDir>();
        if (!folder->isValid())
            folder.reset();
    }
    auto result = std::make_shared<prepared_file>();
    const int codec = codec_combo->currentIndex();
    // The worker holds the folder until it has written into it.
    QThread* thread = QThread::create([path, codec, folder, result] {
        *result = prepareFile(path, codec, folder ? folder->path() : QString());
    });
    const quint64 run = ++preparing_run;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, run, result, folder] {
        if (preparing_run != run)
            return; // stopped or started again meanwhile
        ++preparing_run;
        onFilePrepared(*result, folder);
    });
    thread->start();
    return true;
}

void VPlayAudioDialog::onFilePrepared(const prepared_file& file, const std::shared_ptr<QTemporaryDir>& folder)
{
    audio = file.audio;
    // A WAV that cannot become G.711 can still go to the outside service as it is.
    audio_unconverted = !file.loaded && file.why == load_error::unconvertible && direct_ids.isEmpty();
    if (!file.loaded && !audio_unconverted) {
        warn(error_title, QStringLiteral("Невозможно открыть или обработать файл."));
        setControlsState(idle);
        return;
    }
    repeat_counter = repeats_spin_box->value();
    pass_played = false;
    if (!startPlayThreads(direct_ids, audio)) {
        setControlsState(idle);
        return;
    }
    startSputnikThreads(outside_devices, file, folder);
}

bool VPlayAudioDialog::startPlayThreads(const QList<int>& camera_ids, const QByteArray& file_audio)
{
    if (camera_ids.isEmpty())
        return true;
    --repeat_counter;
    api::client* api = main_api();
    sessions = api ? api->openIntercomAudioSessions(camera_ids) : QJsonArray();
    if (sessions.isEmpty()) {
        warn(error_title, QStringLiteral("Данные для связи не получены."));
        return false;
    }
    for (const QJsonValue& session : sessions) {
        auto* thread = new PlayAudioThread(session.toObject(), file_audio, codec_combo->currentText(), 1);
        thread->set_sleeper(sender_sleeper);
        connect(thread, &PlayAudioThread::error, this, &VPlayAudioDialog::onCommonError);
        connect(thread, &PlayAudioThread::playing, this, &VPlayAudioDialog::visualiseAudioPlaying);
        connect(thread, &QThread::finished, playing_label, &QLabel::clear);
        playAudioThreads().append(thread);
        thread->start(QThread::InheritPriority);
    }
    return true;
}

void VPlayAudioDialog::visualiseAudioPlaying()
{
    if (playing_label->text().size() < max_dots)
        playing_label->setText(playing_label->text() + QLatin1Char('.'));
    else
        playing_label->clear();
}

void VPlayAudioDialog::visualiseMicrophoneLevel(double level)
{
    mic_level->setLevel(level);
    mic_level->repaint();
}

int VPlayAudioDialog::endPlayThread(PlayAudioThread* thread)
{
    const int id = thread->sessionId();
    disconnect(thread, nullptr, this, nullptr);
    thread->stop();
    thread->exit(0);
    if (thread->wait(sender_wait_ms))
        delete thread;
    else
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return id;
}

void VPlayAudioDialog::closeSessions(const QList<int>& ids)
{
    if (ids.isEmpty())
        return;
    if (api::client* api = main_api())
        api->closeIntercomAudioSessions(ids);
}

void VPlayAudioDialog::goIdleWhenDone()
{
    if (playAudioThreads().isEmpty() && sputnikThreads().isEmpty())
        setControlsState(idle);
}

void VPlayAudioDialog::onCommonError(int errorType)
{
    if (errorType == 2) {
        warn(QStringLiteral("Предупреждение."), QStringLiteral("Удалось подключиться не ко всем устроствам."));
        return;
    }
    auto* thread = qobject_cast<PlayAudioThread*>(sender());
    if (thread && playAudioThreads().removeOne(thread))
        closeSessions({endPlayThread(thread)});
    if (errorType == 1)
        warn(sender_error_title, QStringLiteral("Не удалось подключиться ко всем устройствам."));
    else if (errorType == 3)
        warn(sender_error_title, QStringLiteral("Во время передачи звука произошла ошибка."));
    else if (errorType == 0)
        pass_played = true;
    // The next pass starts once every sender of this one has ended.
    if (playAudioThreads().isEmpty() && pass_played && repeat_counter > 0) {
        pass_played = false;
        startPlayThreads(direct_ids, audio);
    }
    goIdleWhenDone();
}

void VPlayAudioDialog::stopPlaying()
{
    // A file still being prepared is not played; its thread ends by itself.
    ++preparing_run;
    repeat_counter = 0;
    pass_played = false;
    QList<int> ids;
    while (!playAudioThreads().isEmpty())
        ids << endPlayThread(playAudioThreads().takeFirst());
    closeSessions(ids);
    sessions = QJsonArray();
    while (!sputnikThreads().isEmpty())
        endSputnik(sputnikThreads().takeFirst(), outside_stop_wait_ms);
}
