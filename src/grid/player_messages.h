// What a camera cell shows and schedules for its player thread's reports: the
// reconnection back-off and the rich texts with their links.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace grid {

// The most reconnection attempts after errors; later errors schedule nothing.
constexpr int max_reconnect_attempts = 20;
// From this delay on the cell shows the error with a retry link.
constexpr int retry_message_delay_ms = 60000;

// Delay before reconnection attempt n (1-based): 1, 2, 3 s, then 5 s three times,
// 30 s four times, 60 s ten times; 0 (none) past max_reconnect_attempts.
int reconnect_delay_ms(int attempt);

// The error that the player thread gives when a cut data connection ended the stream.
inline const QString lost_connection = QStringLiteral("lost_connection");

// What a cell paused at an edge of the archive shows over its last picture: the
// archive begins (reverse play) or ends (forward play) there.
QString archive_start_text();
QString archive_end_text();

// What a cell shows for a stream that carries sound but no picture.
QString no_video_text();

// The message above the retry link: a lost connection, an empty error or the error's
// own text, which is shown as text, never read as markup.
QString retry_message(const QString& error);
// The nearest-archive offer for the time the thread reported.
QString nearest_archive_message(const QDateTime& time);
// The thread's nearest-archive report "yyyy-MM-dd HH:mm:ss"; null for any other error.
QDateTime nearest_archive_time(const QString& error);
// "Буферизация, 42%": the whole percent.
QString buffering_text(double percent);
// "Перемотка буфера, 12 → 3…"
QString fast_forwarding_text(double stored, double target);

} // namespace grid
