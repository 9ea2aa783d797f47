// A clip read whole into packets, with a one-thread decoder per stream, for
// feeding the decoding threads without a player.
#pragma once

#include "player/avthread.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;

namespace testmedia {

class demuxed_clip
{
public:
    explicit demuxed_clip(const QString& path);
    ~demuxed_clip();
    demuxed_clip(const demuxed_clip&) = delete;
    demuxed_clip& operator=(const demuxed_clip&) = delete;

    bool valid() const { return video_context || audio_context; }

    AVCodecContext* video_context = nullptr;
    AVCodecContext* audio_context = nullptr;
    AVRational video_time_base{1, 1};
    AVRational audio_time_base{1, 1};
    QList<shared_packet> video;
    QList<shared_packet> audio;
};

// Hands packets to a decoding thread from a thread of its own, keeping at most
// `ahead` packets queued, as a reader whose network is just fast enough.
class feeder
{
public:
    feeder(AVThread* target, const QList<shared_packet>& packets, int ahead = 4);
    ~feeder();
    bool done() const { return finished.load(); }

private:
    std::atomic<bool> quit{false};
    std::atomic<bool> finished{false};
    std::thread worker;
};

} // namespace testmedia
