#include "grid/player_messages.h"

#include <QtCore/QRegularExpression>

namespace grid {

namespace {

const QString link_style = QStringLiteral("text-decoration: underline; font-size: 10pt; color: #cccccc;");

} // namespace

int reconnect_delay_ms(int attempt)
{
    if (attempt < 1)
        return 0;
    if (attempt <= 3)
        return attempt * 1000;
    if (attempt <= 6)
        return 5000;
    if (attempt <= 10)
        return 30000;
    if (attempt <= max_reconnect_attempts)
        return 60000;
    return 0;
}

QString archive_start_text()
{
    return QStringLiteral("Начало архива");
}

QString archive_end_text()
{
    return QStringLiteral("Конец архива");
}

QString no_video_text()
{
    return QStringLiteral("В потоке камеры нет видео");
}

QString retry_message(const QString& error)
{
    QString message;
    if (error == lost_connection)
        message = QStringLiteral("Ошибка получения данных от сервера");
    else if (error.isEmpty())
        message = QStringLiteral("Камера не отвечает");
    else
        message = error.toHtmlEscaped();
    return QStringLiteral("%1<br/><a href=\"#\" style=\"%2\">Нажмите, чтобы повторить попытку</a>")
        .arg(message, link_style);
}

QString nearest_archive_message(const QDateTime& time)
{
    return QStringLiteral("Архив не найден<br/><a href=\"#\" style=\"%1\">Нажмите, чтобы открыть ближайший архив "
                          "в<br/>%2</a>")
        .arg(link_style, time.toString(QStringLiteral("HH:mm:ss dd.MM.yyyy")));
}

QDateTime nearest_archive_time(const QString& error)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    if (!form.match(error).hasMatch())
        return {};
    return QDateTime::fromString(error, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString buffering_text(double percent)
{
    return QStringLiteral("Буферизация, %1%").arg(static_cast<int>(percent));
}

QString fast_forwarding_text(double stored, double target)
{
    return QStringLiteral("Перемотка буфера, %1 → %2…").arg(static_cast<int>(stored)).arg(target);
}

} // namespace grid
