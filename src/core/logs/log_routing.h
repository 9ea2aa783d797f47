// Routes FFmpeg's and Qt's own diagnostics into the journal.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdarg>

namespace logs {

// FFmpeg's log callback (av_log_set_callback).
void ffmpeg_log_callback(void* context, int level, const char* format, va_list arguments);
// Qt's message handler (qInstallMessageHandler).
void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
// Installs both routes.
void install_log_routing();

} // namespace logs
