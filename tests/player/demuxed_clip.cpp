#include "demuxed_clip.h"

#include <QtCore/QByteArray>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>

namespace testmedia {

namespace {

AVCodecContext* open_decoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

} // namespace

demuxed_clip::demuxed_clip(const QString& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int v = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int a = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (v >= 0) {
            video_context = open_decoder(input->streams[v]);
            video_time_base = input->streams[v]->time_base;
        }
        if (a >= 0) {
            audio_context = open_decoder(input->streams[a]);
            audio_time_base = input->streams[a]->time_base;
        }
        for (;;) {
            shared_packet packet = make_shared_packet();
            if (av_read_frame(input, packet.get()) < 0)
                break;
            if (packet->stream_index == v)
                video << packet;
            else if (packet->stream_index == a)
                audio << packet;
        }
    }
    avformat_close_input(&input);
}

demuxed_clip::~demuxed_clip()
{
    avcodec_free_context(&video_context);
    avcodec_free_context(&audio_context);
}

feeder::feeder(AVThread* target, const QList<shared_packet>& packets, int ahead)
    : worker([this, target, packets, ahead] {
        for (const shared_packet& packet : packets) {
            while (!quit && target->queued_packets() >= ahead)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (quit)
                break;
            target->add_packet(packet);
        }
        finished = true;
    })
{
}

feeder::~feeder()
{
    quit = true;
    worker.join();
}

} // namespace testmedia
