#include "player/screen_recorder.h"

#include "settings/manager.h"

#include <QtCore/QLibrary>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace {

screen_recorder* recorder_instance = nullptr;

// FFmpeg's capture devices (x11grab among them) bring a few dozen libraries of their
// own (sound servers, SDL, FireWire, ...) that only a screen recording needs: the
// program loads them when the first recording starts, not at its start.
bool register_capture_devices()
{
    static const bool registered = [] {
        QLibrary library(QStringLiteral("avdevice"), LIBAVDEVICE_VERSION_MAJOR);
        using register_all = void (*)();
        const auto function = reinterpret_cast<register_all>(library.resolve("avdevice_register_all"));
        if (!function)
            return false;
        function();
        return true; // the library stays loaded: QLibrary unloads only on unload()
    }();
    return registered;
}
int frame_rate = screen_recorder::default_fps;
screen_recorder::creation_hook on_creation;

} // namespace

screen_recorder::screen_recorder()
    : QObject(nullptr)
    , mixins::logging::writer(logs::category::recording, QString())
    , timer_context(std::make_unique<QObject>())
{
    const auto* manager = settings::manager::instance();
    const auto app = manager->app_settings();
    ignore_ssl = app.settings.ignore_ssl_errors;
    plain_credentials = app.settings.screen_record_plain_credentials;
    const settings::account account = manager->current_account();
    login = account.login;
    password = account.password();

    moveToThread(&thread);
    connect(&thread, &QThread::started, this, &screen_recorder::process);
    connect(this, &screen_recorder::stopped, &thread, &QThread::quit);

    // The timers live on the creating thread; their handlers run there.
    connect(this, &screen_recorder::start_no_data_timer, timer_context.get(), [this](int msec) { restart_no_data(msec); });
    connect(this, &screen_recorder::stopped, timer_context.get(), [this] {
        stop_watch(statistics_timer);
        stop_watch(no_data_timer);
    });
    start_watch(statistics_timer, times.statistics_ms);
    start_watch(reconnect_timer, times.reconnect_ms);
}

screen_recorder::~screen_recorder() = default;

void screen_recorder::start(const QJsonArray& targets, int camera_id, int fps, QObject* receiver)
{
    if (recorder_instance)
        return;
    auto* recorder = new screen_recorder();
    recorder_instance = recorder;
    recorder->targets = targets;
    recorder->camera_id = camera_id;
    frame_rate = fps;
    if (receiver && receiver->inherits("MainWindow")) {
        connect(recorder, SIGNAL(started()), receiver, SLOT(on_screen_recorder_started()));
        connect(recorder, SIGNAL(stopped()), receiver, SLOT(on_screen_recorder_stopped()));
        connect(recorder, SIGNAL(error(QString)), receiver, SLOT(on_screen_recorder_error(QString)));
    }
    if (on_creation)
        on_creation(recorder);
    recorder->thread.start(QThread::InheritPriority);
}

void screen_recorder::stop()
{
    screen_recorder* recorder = recorder_instance;
    if (!recorder)
        return;
    recorder->stop_timers();
    recorder->stop_flag = true;
    recorder->thread.quit();
    recorder->thread.wait();
    recorder->disconnect();
    recorder_instance = nullptr;
    delete recorder;
}

bool screen_recorder::is_running()
{
    return recorder_instance != nullptr;
}

int screen_recorder::fps()
{
    return frame_rate;
}

void screen_recorder::set_creation_hook(creation_hook hook)
{
    on_creation = std::move(hook);
}

void screen_recorder::set_timings(const timings& values)
{
    times = values;
    if (statistics_timer.active)
        start_watch(statistics_timer, times.statistics_ms);
    if (reconnect_timer.active)
        start_watch(reconnect_timer, times.reconnect_ms);
}

void screen_recorder::set_clock(utils::clock* source)
{
    clock = utils::clock::or_system(source);
    // Started again on the new clock.
    if (statistics_timer.active)
        start_watch(statistics_timer, times.statistics_ms);
    if (reconnect_timer.active)
        start_watch(reconnect_timer, times.reconnect_ms);
    stop_watch(no_data_timer);
}

void screen_recorder::start_watch(watch& w, int ms)
{
    w.active = true;
    w.interval_ms = ms;
    w.due = clock->steady() + std::chrono::milliseconds(ms);
    arm_watch(w, ms,
              &w == &statistics_timer ? &screen_recorder::on_statistics_due
              : &w == &no_data_timer  ? &screen_recorder::on_no_data_due
                                      : &screen_recorder::on_reconnect_due);
}

void screen_recorder::stop_watch(watch& w)
{
    w.active = false;
    ++w.generation;
}

void screen_recorder::arm_watch(watch& w, int ms, void (screen_recorder::*fired)())
{
    const quint64 generation = ++w.generation;
    watch* const which = &w;
    clock->single_shot(ms, timer_context.get(), [this, which, generation, fired] {
        if (which->generation == generation && which->active)
            (this->*fired)();
    });
}

void screen_recorder::on_statistics_due()
{
    arm_watch(statistics_timer, statistics_timer.interval_ms, &screen_recorder::on_statistics_due);
    on_statistics();
}

void screen_recorder::on_reconnect_due()
{
    arm_watch(reconnect_timer, reconnect_timer.interval_ms, &screen_recorder::on_reconnect_due);
    on_reconnect();
}

void screen_recorder::on_no_data_due()
{
    // Every captured packet moves the due time on; the shot waits out the rest.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(no_data_timer.due - clock->steady()).count();
    if (left > 0) {
        arm_watch(no_data_timer, int(left), &screen_recorder::on_no_data_due);
        return;
    }
    no_data_timer.active = false;
    on_no_data();
}

void screen_recorder::restart_no_data(int msec)
{
    // Called for every captured packet: one shot waits, each packet only moves its time.
    if (!no_data_timer.active) {
        start_watch(no_data_timer, msec);
        return;
    }
    no_data_timer.interval_ms = msec;
    no_data_timer.due = clock->steady() + std::chrono::milliseconds(msec);
}

void screen_recorder::stop_timers()
{
    stop_watch(statistics_timer);
    stop_watch(no_data_timer);
    stop_watch(reconnect_timer);
}

void screen_recorder::set_capture(const capture_source& source)
{
    capture = source;
}

void screen_recorder::set_ignore_ssl_errors(bool on)
{
    ignore_ssl = on;
}

void screen_recorder::set_plain_credentials(bool on)
{
    plain_credentials = on;
}

QString screen_recorder::statistics_text(qint64 bytes, int packets)
{
    return QStringLiteral("Запись экрана отправлено: %1 mBytes, fps=%2")
        .arg(bytes / 1048576)
        .arg(double(packets) / statistics_seconds, 4, 'f', 1);
}

void screen_recorder::on_statistics()
{
    info(QStringLiteral("operator ()"), statistics_text(bytes_written, packets_written.exchange(0)));
}

void screen_recorder::on_no_data()
{
    writer::error(QStringLiteral("operator ()"), QStringLiteral("Ошибка захвата экрана"));
    stop_timers();
    emit error(QString());
}

void screen_recorder::on_reconnect()
{
    writer::error(QStringLiteral("operator ()"), QStringLiteral("reconnect timeout"));
    stop_timers();
    emit error(QStringLiteral("reconnect"));
}

void screen_recorder::stop_timers_later()
{
    // The timers belong to the creating thread: they stop there.
    QMetaObject::invokeMethod(timer_context.get(), [this] { stop_timers(); }, Qt::QueuedConnection);
}

void screen_recorder::report_error(const QString& text)
{
    stop_timers_later();
    emit error(text);
}

int screen_recorder::interrupt_callback(void* opaque)
{
    return static_cast<screen_recorder*>(opaque)->stop_flag ? 1 : 0;
}

int screen_recorder::write_callback(void* opaque, uint8_t* buffer, int size)
{
    return static_cast<screen_recorder*>(opaque)->write_internal(buffer, size);
}

void screen_recorder::process()
{
    info(QStringLiteral("process"), QStringLiteral("start screen recorder process thread"));
    if (!register_capture_devices())
        writer::error(QStringLiteral("process"), QStringLiteral("FFmpeg's capture devices could not be loaded"));

    if (!open_desktop()) {
        if (!stop_flag)
            report_error(QString());
        return;
    }
    if (!create_network_connection() || !init_output_file() || !create_capture_data()) {
        release_output();
        close_network_connection();
        close_desktop();
        if (!stop_flag)
            report_error(QString());
        return;
    }

    emit started();
    const int64_t start_time = av_gettime();
    int64_t last_pts = AV_NOPTS_VALUE;
    bool failed = false;

    while (!stop_flag && !failed) {
        if (av_read_frame(input, in_packet) < 0) {
            QThread::msleep(read_retry_ms);
            continue;
        }
        emit start_no_data_timer(times.no_data_ms);
        if (in_packet->stream_index != video_index) {
            av_packet_unref(in_packet);
            continue;
        }
        if (avcodec_send_packet(decoder, in_packet) < 0) {
            writer::error(QStringLiteral("process"), QStringLiteral("Ошибка отправки пакета на декодер"));
            failed = true;
            av_packet_unref(in_packet);
            break;
        }
        while (!failed) {
            const int received = avcodec_receive_frame(decoder, in_frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                break;
            if (received < 0) {
                writer::error(QStringLiteral("process"), QStringLiteral("Ошибка в процессе декодирования"));
                failed = true;
                break;
            }
            sws_scale(scaler, in_frame->data, in_frame->linesize, 0, in_frame->height, out_frame->data,
                      out_frame->linesize);
            out_frame->key_frame = in_frame->key_frame;
            const int64_t pts = av_rescale_q(av_gettime() - start_time, AVRational{1, 1000000}, encoder->time_base);
            av_frame_unref(in_frame);
            // Capture jitter must not hand the encoder a repeated time stamp.
            if (last_pts != AV_NOPTS_VALUE && pts <= last_pts)
                continue;
            last_pts = pts;
            out_frame->pts = pts;
            if (avcodec_send_frame(encoder, out_frame) < 0) {
                writer::error(QStringLiteral("process"), QStringLiteral("Ошибка отпавки AVFrame на энкодер"));
                failed = true;
                break;
            }
            write_packet(&failed);
        }
        av_packet_unref(in_packet);
    }

    // Drain the encoder and close the MP4; a stop while the upload stalls gives up
    // on these writes within a wait step.
    if (avcodec_send_frame(encoder, nullptr) >= 0) {
        bool drain_failed = false;
        write_packet(&drain_failed);
    }
    av_write_trailer(output);

    if (failed && !stop_flag)
        report_error(QString());

    release_output();
    close_network_connection();
    close_desktop();
    info(QStringLiteral("close_desktop"), QStringLiteral("Входной поток успешно закрыт"));
    emit stopped();
}

bool screen_recorder::write_packet(bool* failed)
{
    while (true) {
        const int received = avcodec_receive_packet(encoder, out_packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            writer::error(QStringLiteral("process"), QStringLiteral("Ошибка получения AVPacket с энкодера:"));
            *failed = true;
            return false;
        }
        bytes_written += out_packet->size;
        ++packets_written;
        out_packet->stream_index = out_stream->index;
        av_packet_rescale_ts(out_packet, encoder->time_base, out_stream->time_base);
        if (av_interleaved_write_frame(output, out_packet) < 0) {
            writer::error(QStringLiteral("process"), QStringLiteral("Ошибка записи AVPAcket в котейнер"));
            av_packet_unref(out_packet);
            *failed = true;
            return false;
        }
        av_packet_unref(out_packet);
    }
}

bool screen_recorder::open_desktop()
{
    const QString function = QStringLiteral("open_desktop");
    input = avformat_alloc_context();
    if (!input) {
        writer::error(function, QStringLiteral("Не удалось выделить AVFormatContext"));
        return false;
    }
    input->interrupt_callback.callback = &screen_recorder::interrupt_callback;
    input->interrupt_callback.opaque = this;

    const AVInputFormat* format = av_find_input_format(capture.format.toUtf8().constData());
    if (!format) {
        writer::error(function, QStringLiteral("Не удалось найти формат ввода %1").arg(capture.format));
        avformat_free_context(input);
        input = nullptr;
        return false;
    }
    QString name = capture.input;
    if (name.isEmpty())
        name = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "framerate", QByteArray::number(frame_rate).constData(), 0);
    for (const auto& option : capture.options)
        av_dict_set(&options, option.first.toUtf8().constData(), option.second.toUtf8().constData(), 0);
    // Without an X display (a Wayland-only session) there is nothing to capture.
    const int opened = name.isEmpty() ? AVERROR(ENODEV)
                                      : avformat_open_input(&input, name.toUtf8().constData(), format, &options);
    av_dict_free(&options);
    if (opened < 0) {
        writer::error(function, QStringLiteral("Ошибка при открытии устройства записи экрана"));
        if (input && name.isEmpty())
            avformat_free_context(input);
        input = nullptr;
        return false;
    }

    auto fail = [&](const QString& text) {
        writer::error(function, text);
        close_desktop();
        return false;
    };
    if (avformat_find_stream_info(input, nullptr) < 0)
        return fail(QStringLiteral("Не удалось найти информацию о потоках"));
    video_index = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video_index = int(i);
            break;
        }
    }
    if (video_index < 0)
        return fail(QStringLiteral("Не удалось найти видео поток"));
    const AVCodecParameters* parameters = input->streams[video_index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return fail(QStringLiteral("Не удалось найти декодер для кодека"));
    decoder = avcodec_alloc_context3(codec);
    if (!decoder)
        return fail(QStringLiteral("Не удалось выделить AVCodecContext"));
    if (avcodec_parameters_to_context(decoder, parameters) < 0)
        return fail(QStringLiteral("Не удалось скопировать параметры кодека в контекст"));
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        return fail(QStringLiteral("Не удалось открыть декодер"));
    info(function, QStringLiteral("Входной поток успешно открыт"));
    return true;
}

void screen_recorder::close_desktop()
{
    avcodec_free_context(&decoder);
    if (input)
        avformat_close_input(&input);
    input = nullptr;
}

bool screen_recorder::init_output_file()
{
    const QString function = QStringLiteral("init_output_file");
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", "screen_record.mp4") < 0 || !output) {
        writer::error(function, QStringLiteral("Ошибка при выделении AVFormatContext для выхода"));
        return false;
    }
    if (!av_guess_format("mp4", nullptr, nullptr)) {
        writer::error(function, QStringLiteral("Ошибка угадывания формата mp4"));
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        writer::error(function, QStringLiteral("Ошибка при поиске кодека AV_CODEC_ID_H264"));
        return false;
    }
    out_stream = avformat_new_stream(output, nullptr);
    if (!out_stream) {
        writer::error(function, QStringLiteral("Ошибка при создании нового видеопотока"));
        return false;
    }
    encoder = avcodec_alloc_context3(codec);
    if (!encoder) {
        writer::error(function, QStringLiteral("Ошибка при выделении AVCodecContext"));
        return false;
    }
    encoder->codec_id = AV_CODEC_ID_H264;
    encoder->bit_rate = bit_rate;
    encoder->width = decoder->width;
    encoder->height = decoder->height;
    encoder->time_base = AVRational{1, frame_rate};
    encoder->framerate = AVRational{frame_rate, 1};
    encoder->gop_size = 2 * frame_rate;
    encoder->max_b_frames = 1;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", "slow", 0);
    if (avcodec_open2(encoder, codec, nullptr) < 0) {
        writer::error(function, QStringLiteral("Ошибка при открытии кодека"));
        return false;
    }
    if (avcodec_parameters_from_context(out_stream->codecpar, encoder) < 0) {
        writer::error(function, QStringLiteral("Ошибка при копировании параметров кодека в поток"));
        return false;
    }
    out_stream->time_base = encoder->time_base;
    out_stream->avg_frame_rate = AVRational{frame_rate, 1};
    out_stream->r_frame_rate = AVRational{frame_rate, 1};

    io_buffer = static_cast<uint8_t*>(av_malloc(io_buffer_size));
    if (!io_buffer) {
        writer::error(function, QStringLiteral("Ошибка выделения IO buffer"));
        return false;
    }
    io = avio_alloc_context(io_buffer, io_buffer_size, 1, this, nullptr, &screen_recorder::write_callback, nullptr);
    if (!io) {
        writer::error(function, QStringLiteral("Ошибка создания AVIOContext"));
        return false;
    }
    output->pb = io;
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
    const int written = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (written < 0) {
        writer::error(function, QStringLiteral("Ошибка при записи заголовка файла"));
        return false;
    }
    return true;
}

bool screen_recorder::create_capture_data()
{
    const QString function = QStringLiteral("create_capture_data");
    if (!(in_packet = av_packet_alloc())) {
        writer::error(function, QStringLiteral("Не удалось выделить память input AVPacket"));
        return false;
    }
    if (!(out_packet = av_packet_alloc())) {
        writer::error(function, QStringLiteral("Не удалось выделить память output AVPacket"));
        return false;
    }
    if (!(in_frame = av_frame_alloc())) {
        writer::error(function, QStringLiteral("Ошибка выделения пямяти для input AVFrame"));
        return false;
    }
    if (!(out_frame = av_frame_alloc())) {
        writer::error(function, QStringLiteral("Ошибка выделения пямяти для output AVFrames"));
        return false;
    }
    const int size = av_image_get_buffer_size(encoder->pix_fmt, encoder->width, encoder->height, 32);
    picture = size > 0 ? static_cast<uint8_t*>(av_malloc(size_t(size))) : nullptr;
    if (!picture) {
        debug(function, QStringLiteral("Ошибка выделения памяти для image buffer"));
        return false;
    }
    av_image_fill_arrays(out_frame->data, out_frame->linesize, picture, encoder->pix_fmt, encoder->width,
                         encoder->height, 32);
    out_frame->width = encoder->width;
    out_frame->height = encoder->height;
    out_frame->format = encoder->pix_fmt;
    scaler = sws_getContext(decoder->width, decoder->height, decoder->pix_fmt, encoder->width, encoder->height,
                            encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) {
        writer::error(function, QStringLiteral("Ошибка инициализации SwsContext"));
        return false;
    }
    return true;
}

void screen_recorder::release_output()
{
    av_packet_free(&in_packet);
    av_packet_free(&out_packet);
    av_frame_free(&in_frame);
    av_frame_free(&out_frame);
    av_freep(&picture);
    sws_freeContext(scaler);
    scaler = nullptr;
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    } else {
        av_freep(&io_buffer);
    }
    io_buffer = nullptr;
    if (output) {
        output->pb = nullptr;
        avformat_free_context(output);
        output = nullptr;
    }
    out_stream = nullptr;
    avcodec_free_context(&encoder);
}
