// The output half of the player: each decoded frame becomes a picture of the cell's
// size. A software frame is scaled and converted once, by swscale, straight into the
// image the cell paints (the picture format), and that image goes to the cell shared,
// not copied; images the cell has let go of are written again. Pictures the
// analytics detectors draw on, and frames left on a graphics device, go through RGB24.
// Here too: the output size, zoom and window the cell asks for, and the filter graphs
// that bring frames off a graphics device.
#include "player/player_thread.h"

#include "player/video_analytics_detector.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

bool is_hardware_format(int format)
{
    return format == AV_PIX_FMT_CUDA || format == AV_PIX_FMT_QSV;
}

// The FFmpeg layout of the picture format: 0xffRRGGBB in native byte order.
constexpr AVPixelFormat picture_pixel_format = AV_PIX_FMT_RGB32;
static_assert(PlayerThread::picture_format == QImage::Format_RGB32, "the scaler writes 0xffRRGGBB pixels");

int opencv_rotation(common::camera::angle angle)
{
    return angle == common::camera::angle::cw90    ? cv::ROTATE_90_CLOCKWISE
           : angle == common::camera::angle::cw180 ? cv::ROTATE_180
                                                   : cv::ROTATE_90_COUNTERCLOCKWISE;
}

} // namespace

bool PlayerThread::createScaler(const AVFrame* frame, int target)
{
    const int zw = int(output.width() * zoomFactor);
    const int zh = int(output.height() * zoomFactor);
    if (zw <= 0 || zh <= 0 || qint64(zw) * zh > max_pixels)
        return false;
    scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), zw, zh, AVPixelFormat(target),
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return false;
    scalerSource = QSize(frame->width, frame->height);
    scalerFormat = frame->format;
    scalerTarget = target;
    // The detectors' RGB frame is needed for every picture; the picture format's
    // only when the picture is a part of the zoomed one or turned.
    if (target == AV_PIX_FMT_RGB24 && !ensureRgbBuffer(zw, zh)) {
        sws_freeContext(scaler);
        scaler = nullptr;
        return false;
    }
    return true;
}

bool PlayerThread::ensureRgbBuffer(int width, int height)
{
    if (rgbBuffer)
        return true;
    // Four bytes a pixel, whichever of the two formats.
    rgbBuffer = static_cast<uint8_t*>(av_malloc(size_t(av_image_get_buffer_size(AV_PIX_FMT_RGBA, width, height, 1))));
    if (!rgbBuffer)
        return false;
    av_image_fill_arrays(rgbFrame->data, rgbFrame->linesize, rgbBuffer, AVPixelFormat(scalerTarget), width, height, 1);
    rgbFrame->width = width;
    rgbFrame->height = height;
    rgbFrame->format = scalerTarget;
    return true;
}

QImage PlayerThread::takePicture(const QSize& size)
{
    ++pictureCount;
    QImage free;
    // The newest image the cell has let go of is written again; one left unused for
    // a while (kept after a burst of waiting pictures) is let go.
    for (size_t i = pictures.size(); i-- > 0;) {
        kept_picture& kept = pictures[i];
        // An image nobody else shares can be shared again only through this thread.
        const bool released = kept.image.isDetached();
        if (kept.image.size() != size || (released && pictureCount - kept.count > unused_picture_frames)) {
            pictures.erase(pictures.begin() + qint64(i));
        } else if (released && free.isNull()) {
            free = std::move(kept.image);
            pictures.erase(pictures.begin() + qint64(i));
        }
    }
    if (!free.isNull()) {
        // What the cell did with the image happened before it let go of it.
        std::atomic_thread_fence(std::memory_order_acquire);
        return free;
    }
    while (pictures.size() >= max_kept_pictures)
        pictures.erase(pictures.begin());
    return QImage(size, picture_format);
}

void PlayerThread::emitPicture(const QImage& picture)
{
    // The pixmap shares the image: it is in the format pixmaps are kept in.
    const QPixmap pixmap = QPixmap::fromImage(picture);
    if (pendingFrames.load() <= max_pending_frames) {
        ++pendingFrames;
        emit onFrame(camera.id, pixmap);
    }
    pictures.push_back({picture, pictureCount});
}

void PlayerThread::outputPicture(const AVFrame* frame, int zw, int zh)
{
    // The cell would drop it: no picture is made.
    if (pendingFrames.load() > max_pending_frames)
        return;
    const bool turned = rotation != common::camera::angle::none;
    if (!turned && zoomFactor == 1.0 && offset.isNull() && zw == output.width() && zh == output.height()) {
        QImage picture = takePicture(output);
        if (picture.isNull())
            return;
        uint8_t* const data[4] = {picture.bits(), nullptr, nullptr, nullptr};
        const int lines[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, data, lines) > 0)
            emitPicture(picture);
        return;
    }

    // Zoomed, panned or turned: the whole zoomed picture first.
    if (!ensureRgbBuffer(zw, zh))
        return;
    const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rgbFrame->data,
                               rgbFrame->linesize);
    if (rows <= 0)
        return;
    if (turned) {
        // The whole zoomed picture turned; the pan offset is not applied.
        const bool quarter = rotation != common::camera::angle::cw180;
        QImage picture = takePicture(quarter ? QSize(zh, zw) : QSize(zw, zh));
        if (picture.isNull())
            return;
        const cv::Mat source(zh, zw, CV_8UC4, rgbFrame->data[0], size_t(rgbFrame->linesize[0]));
        uchar* const bits = picture.bits();
        cv::Mat target(picture.height(), picture.width(), CV_8UC4, bits, size_t(picture.bytesPerLine()));
        cv::rotate(source, target, opencv_rotation(rotation));
        if (target.data != bits)
            target.copyTo(cv::Mat(picture.height(), picture.width(), CV_8UC4, bits, size_t(picture.bytesPerLine())));
        emitPicture(picture);
        return;
    }
    // The visible window of the zoomed picture at the pan offset; what lies past
    // the zoomed picture's edge is black.
    QImage picture = takePicture(output);
    if (picture.isNull())
        return;
    uchar* const bits = picture.bits();
    const int visible = std::min(int(rows / zoomFactor), output.height());
    const int width = std::clamp(zw - offset.x(), 0, output.width());
    for (int r = 0; r < output.height(); ++r) {
        auto* line = reinterpret_cast<quint32*>(bits + qint64(r) * picture.bytesPerLine());
        int copied = 0;
        if (r < visible && r + offset.y() < zh) {
            const uint8_t* from = rgbFrame->data[0] + qint64(r + offset.y()) * rgbFrame->linesize[0] + offset.x() * 4;
            std::memcpy(line, from, size_t(width) * 4);
            copied = width;
        }
        std::fill(line + copied, line + output.width(), 0xff000000u);
    }
    emitPicture(picture);
}

void PlayerThread::handleVideoFrame(AVFrame* frame)
{
    QMutexLocker locker(&frameMutex);
    if (stopping)
        return;

    // Kept apart: a hardware frame is released before the detectors see its time.
    const int64_t framePts = frame->pts;
    double pts = 0;
    if (frame->pts == AV_NOPTS_VALUE) {
        // No time stamp: the position stays unknown (0).
    } else if (input && videoStream >= 0) {
        const AVRational tb = input->streams[videoStream]->time_base;
        // To the millisecond: the cell's shown time moves by speed × this, so
        // whole seconds would lose up to a second of stream at every reopen.
        if (tb.den != 0)
            pts = double(frame->pts) * double(tb.num) * 1000.0 / double(tb.den);
    } else if (videoContext) {
        // The FLV reader's time stamps are milliseconds.
        pts = double(frame->pts);
    }
    emit frame_pts_changed(pts);

    // Detectors draw on live pictures, in RGB.
    bool drawn = false;
    if (startTime.isNull()) {
        QMutexLocker detectorLocker(&detectorMutex);
        drawn = !detectors.isEmpty();
    }
    const int target = drawn ? AV_PIX_FMT_RGB24 : picture_pixel_format;

    // A change of the source picture: refit from the cell's size and scale anew.
    if (frame->width > 0 && frame->height > 0 && QSize(frame->width, frame->height) != sourceSize) {
        sourceSize = QSize(frame->width, frame->height);
        if (scaler) {
            sws_freeContext(scaler);
            scaler = nullptr;
            av_freep(&rgbBuffer);
        }
        freeGraphs();
    }
    if (scaler && (frame->format != scalerFormat || target != scalerTarget)) {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_freep(&rgbBuffer);
    }

    const bool hardware = is_hardware_format(frame->format);
    const bool sourceHasArea = sourceSize.width() > 0 && sourceSize.height() > 0;
    if (hardware) {
        if (!graphA && videoContext && requestedSize.isValid() && !requestedSize.isEmpty() && sourceHasArea) {
            output = requestedSize;
            fitOutputSize(sourceSize, output, keepRatio, rotation);
            output.rwidth() += output.width() % 2;
            output.rheight() += output.height() % 2;
        }
    } else if (!scaler && videoContext && requestedSize.isValid() && !requestedSize.isEmpty() && sourceHasArea) {
        output = requestedSize;
        fitOutputSize(sourceSize, output, keepRatio, rotation);
        // The pan offset stays inside the refitted, zoomed picture.
        offset.setX(std::clamp(offset.x(), 0, std::max(0, int(output.width() * zoomFactor) - output.width())));
        offset.setY(std::clamp(offset.y(), 0, std::max(0, int(output.height() * zoomFactor) - output.height())));
        createScaler(frame, target);
    }
    const int zw = int(output.width() * zoomFactor);
    const int zh = int(output.height() * zoomFactor);

    if (scaler && !drawn) {
        outputPicture(frame, zw, zh);
        return;
    }

    int rows = 0;
    if (scaler) {
        rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rgbFrame->data, rgbFrame->linesize);
    } else if (hardware && output.width() > 0 && output.height() > 0 && qint64(zw) * zh <= max_pixels) {
        rows = convertHardwareFrame(rgbFrame, frame, zw, zh);
        av_frame_unref(frame);
    } else {
        return;
    }
    if (rows <= 0)
        return;

    cv::Mat matrix(zh, zw, CV_8UC3, rgbFrame->data[0], size_t(rgbFrame->linesize[0]));
    if (drawn) {
        QMutexLocker detectorLocker(&detectorMutex);
        int chain = 0;
        for (VideoAnalyticsDetector* detector : qAsConst(detectors)) {
            VideoAnalyticsDetector::FrameInfo frameInfo;
            frameInfo.chain = chain;
            frameInfo.videoWidth = sourceSize.width();
            frameInfo.videoHeight = sourceSize.height();
            frameInfo.zoom = zoomFactor;
            frameInfo.pts = double(framePts);
            frameInfo.viewX = offset.x();
            frameInfo.viewY = offset.y();
            chain = detector->processFrame(matrix, frameInfo);
            emit onVaDetectorUpdateFrame(detector);
        }
    }

    QImage image;
    cv::Mat rotated;
    if (rotation != common::camera::angle::none) {
        cv::rotate(matrix, rotated, opencv_rotation(rotation));
        image = QImage(rotated.data, rotated.cols, rotated.rows, int(rotated.step), QImage::Format_RGB888);
    } else if (zoomFactor == 1.0 && offset.isNull() && zw == output.width() && rows >= output.height()) {
        // The whole picture is the visible window: the pixmap is made from the RGB
        // rows themselves (QPixmap::fromImage converts them into an image of its own).
        image = QImage(rgbFrame->data[0], zw, output.height(), rgbFrame->linesize[0], QImage::Format_RGB888);
    } else {
        image = QImage(output, QImage::Format_RGB888);
        const int visible = std::min(int(rows / zoomFactor), output.height());
        const int bytes = output.width() * 3;
        for (int r = 0; r < visible && r + offset.y() < zh; ++r) {
            const uint8_t* from = rgbFrame->data[0] + qint64(r + offset.y()) * rgbFrame->linesize[0] + offset.x() * 3;
            std::memcpy(image.scanLine(r), from, size_t(std::min(bytes, (zw - offset.x()) * 3)));
        }
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pendingFrames.load() <= max_pending_frames) {
        ++pendingFrames;
        emit onFrame(camera.id, pixmap);
    }
    if (!scaler)
        av_frame_unref(rgbFrame);
}

// ---------------------------------------------------------------- sizes, zoom and graphics-device frames

QSize PlayerThread::outputSize() const
{
    QMutexLocker locker(&frameMutex);
    return output;
}

QPoint PlayerThread::zoomOffset() const
{
    QMutexLocker locker(&frameMutex);
    return offset;
}

double PlayerThread::zoom() const
{
    QMutexLocker locker(&frameMutex);
    return zoomFactor;
}

QSize PlayerThread::videoSize() const
{
    QMutexLocker locker(&frameMutex);
    return sourceSize;
}

void PlayerThread::resize(int width, int height, bool ratio, common::camera::angle angle)
{
    QMutexLocker locker(&frameMutex);
    keepRatio = ratio;
    rotation = angle;
    requestedSize = QSize(width, height);
    locker.unlock();
    resetOutput(width, height, false, 1.0, 0, 0);
}

void PlayerThread::setZoom(double value, QPoint p)
{
    QMutexLocker locker(&frameMutex);
    const int w = output.width();
    const int h = output.height();
    if (w <= 0 || h <= 0 || zoomFactor <= 0)
        return;
    const int x = int(double(w) * value * double(offset.x() + p.x()) / (double(w) * zoomFactor)) - p.x();
    const int y = int(double(h) * value * double(offset.y() + p.y()) / (double(h) * zoomFactor)) - p.y();
    locker.unlock();
    resetOutput(w, h, false, value, x, y);
}

void PlayerThread::onXYchanged(int x, int y)
{
    QMutexLocker locker(&frameMutex);
    if (zoomFactor == 1.0)
        return;
    const QSize size = output;
    const double z = zoomFactor;
    locker.unlock();
    resetOutput(size.width(), size.height(), false, z, x, y);
}

void PlayerThread::freeGraphs()
{
    avfilter_graph_free(&graphA);
    avfilter_graph_free(&graphB);
    graphASource = graphASink = graphBSource = graphBSink = nullptr;
}

void PlayerThread::resetOutput(int width, int height, bool release_all, double zoomValue, int x, int y)
{
    QMutexLocker locker(&frameMutex);
    if (release_all) {
        QMutexLocker detectorLocker(&detectorMutex);
        qDeleteAll(detectors);
        detectors.clear();
    }
    output = QSize(width, height);
    zoomFactor = zoomValue;
    emit zoomChanged(zoomValue);
    if (x < 0)
        x = 0;
    else if (x + width > width * zoomValue)
        x = int(width * zoomValue - width);
    if (y < 0)
        y = 0;
    else if (y + height > height * zoomValue)
        y = int(height * zoomValue - height);
    offset = QPoint(x, y);
    sws_freeContext(scaler);
    scaler = nullptr;
    av_freep(&rgbBuffer);
    freeGraphs();
    if (release_all) {
        av_frame_free(&rgbFrame);
        av_frame_free(&decodedFrame);
        pictures.clear();
        avcodec_free_context(&videoContext);
        avcodec_free_context(&audioContext);
        avformat_close_input(&input);
        av_buffer_unref(&hwDevice);
        ++infoGeneration;
        infoActive = false;
        infoRunning = false;
    }
}

void PlayerThread::fitOutputSize(const QSize& s, QSize& o, bool keep, common::camera::angle angle)
{
    if (s.width() <= 0 || s.height() <= 0 || o.width() <= 0 || o.height() <= 0)
        return;
    const double a = double(s.width()) / double(s.height());
    const double b = double(o.width()) / double(o.height());
    if (keep) {
        if (a > b)
            o.setHeight(int(o.width() / a));
        else
            o.setWidth(int(o.height() * a));
    }
    if (angle == common::camera::angle::cw90 || angle == common::camera::angle::ccw90) {
        const QSize t(o.height(), o.width());
        if (keep && a > b) {
            const double k = std::min(double(o.width()) / t.width(), double(o.height()) / t.height());
            o = QSize(int(t.height() * k), int(t.width() * k));
        } else {
            o = t;
        }
    }
}

int PlayerThread::convertHardwareFrame(AVFrame* rgb, AVFrame* hw, int width, int height)
{
    const QString function = QStringLiteral("convertHardwareFrame");
    const AVRational aspect = videoContext->sample_aspect_ratio.num > 0 ? videoContext->sample_aspect_ratio
                                                                         : AVRational{1, 1};
    const auto source_arguments = [&](int w, int h, int format) {
        return QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
            .arg(w)
            .arg(h)
            .arg(format)
            .arg(1)
            .arg(1000)
            .arg(aspect.num)
            .arg(aspect.den)
            .toUtf8();
    };
    if (!graphA && hwDevice && hw->hw_frames_ctx) {
        const QByteArray type = av_hwdevice_get_type_name(reinterpret_cast<AVHWDeviceContext*>(hwDevice->data)->type);
        graphA = avfilter_graph_alloc();
        AVFilterContext* scale = nullptr;
        AVFilterContext* format = nullptr;
        bool ok = graphA
                  && avfilter_graph_create_filter(&graphASource, avfilter_get_by_name("buffer"), "in",
                                                  source_arguments(hw->width, hw->height, hw->format).constData(),
                                                  nullptr, graphA) >= 0;
        if (ok) {
            AVBufferSrcParameters* parameters = av_buffersrc_parameters_alloc();
            parameters->hw_frames_ctx = hw->hw_frames_ctx;
            ok = av_buffersrc_parameters_set(graphASource, parameters) >= 0;
            av_free(parameters);
        }
        const QByteArray scaleName = "scale_" + type;
        const AVFilter* scaleFilter = avfilter_get_by_name(scaleName.constData());
        ok = ok && scaleFilter
             && avfilter_graph_create_filter(&scale, scaleFilter, scaleName.constData(),
                                             QStringLiteral("%1:%2").arg(width).arg(height).toUtf8().constData(),
                                             nullptr, graphA) >= 0;
        if (ok)
            scale->hw_device_ctx = av_buffer_ref(hwDevice);
        ok = ok
             && avfilter_graph_create_filter(&format, avfilter_get_by_name("format"), "format", type.constData(),
                                             nullptr, graphA) >= 0
             && avfilter_graph_create_filter(&graphASink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                             graphA) >= 0
             && avfilter_link(graphASource, 0, scale, 0) >= 0 && avfilter_link(scale, 0, format, 0) >= 0
             && avfilter_link(format, 0, graphASink, 0) >= 0 && avfilter_graph_config(graphA, nullptr) >= 0;
        AVFilterContext* rgbFormat = nullptr;
        graphB = ok ? avfilter_graph_alloc() : nullptr;
        ok = ok && graphB
             && avfilter_graph_create_filter(&graphBSource, avfilter_get_by_name("buffer"), "in",
                                             source_arguments(width, height, AV_PIX_FMT_NV12).constData(), nullptr,
                                             graphB) >= 0
             && avfilter_graph_create_filter(&rgbFormat, avfilter_get_by_name("format"), "format", "rgb24", nullptr,
                                             graphB) >= 0
             && avfilter_graph_create_filter(&graphBSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                             graphB) >= 0
             && avfilter_link(graphBSource, 0, rgbFormat, 0) >= 0 && avfilter_link(rgbFormat, 0, graphBSink, 0) >= 0
             && avfilter_graph_config(graphB, nullptr) >= 0;
        if (!ok) {
            debug(function, QStringLiteral("Error while feeding the filtergraph\n"));
            freeGraphs();
            return 0;
        }
    }
    if (!graphA)
        return 0;
    AVFrame* scaled = av_frame_alloc();
    AVFrame* copied = av_frame_alloc();
    int rows = 0;
    if (av_buffersrc_add_frame_flags(graphASource, hw, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        debug(function, QStringLiteral("Error while feeding the filtergraph\n"));
    } else if (av_buffersink_get_frame(graphASink, scaled) < 0) {
        debug(function, QStringLiteral("Error while getting frame from filtergraph\n"));
    } else if (av_hwframe_transfer_data(copied, scaled, 0) < 0) {
        debug(function, QStringLiteral("Error while transfer frame from GPU to CPU\n"));
    } else if (av_buffersrc_add_frame(graphBSource, copied) < 0) {
        debug(function, QStringLiteral("Error while feeding the filtergraph\n"));
    } else {
        av_frame_unref(rgb);
        if (av_buffersink_get_frame(graphBSink, rgb) >= 0)
            rows = rgb->height;
    }
    av_frame_free(&scaled);
    av_frame_free(&copied);
    return rows;
}
