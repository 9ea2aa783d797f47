#include "core/logs/log_routing.h"

#include "core/logs/journal.h"
#include "core/utils/ffmpeg_loading.h"

#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

namespace logs {

namespace {

message_level ffmpeg_level(int level)
{
    // Built once, thread-safely, by whichever thread logs first.
    static const QMap<int, message_level> table{
        {AV_LOG_QUIET, message_level::trace},   {AV_LOG_PANIC, message_level::critical},
        {AV_LOG_FATAL, message_level::critical}, {AV_LOG_ERROR, message_level::error},
        {AV_LOG_WARNING, message_level::warning}, {AV_LOG_INFO, message_level::info},
        {AV_LOG_VERBOSE, message_level::trace}, {AV_LOG_DEBUG, message_level::debug},
        {AV_LOG_TRACE, message_level::trace},
    };
    return table.value(level, message_level::trace);
}

} // namespace

void ffmpeg_log_callback(void* context, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level() || format == nullptr)
        return;
    QString text = QString::vasprintf(format, arguments);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QString source = QString::asprintf("%p", context);
    journal::instance()->add_nofunc(ffmpeg_level(level), category::ffmpeg, source, text, flag::merge);
}

void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    message_level level = message_level::debug;
    switch (type) {
    case QtDebugMsg: level = message_level::debug; break;
    case QtInfoMsg: level = message_level::info; break;
    case QtWarningMsg: level = message_level::warning; break;
    case QtCriticalMsg: level = message_level::error; break;
    case QtFatalMsg: level = message_level::critical; break;
    default: return;
    }
    const QString function = context.function ? QString::fromUtf8(context.function) : QString();
    journal::instance()->add(level, category::qt, QString(), function, message, flag::merge);
    if (type == QtFatalMsg)
        std::abort();
}

void install_log_routing()
{
    // Where FFmpeg is loaded at its first use, its route is set as it loads, before
    // it can log anything.
    utils::ffmpeg_loading::when_loaded([] { av_log_set_callback(ffmpeg_log_callback); });
    qInstallMessageHandler(qt_message_handler);
}

} // namespace logs
