#include "player/video_analytics_client.h"

VideoAnalyticsClient::VideoAnalyticsClient(QObject* parent, utils::clock* clock)
    : QObject(parent)
    , mixins::logging::writer(logs::category::analytics, QString())
    , clock(clock)
{
}

VideoAnalyticsClient::~VideoAnalyticsClient()
{
    if (running)
        stop();
}

void VideoAnalyticsClient::start(const QString& address)
{
    url = QUrl(address, QUrl::TolerantMode);
    running = true;
    info("start", QString("va client start. url = %1").arg(address));
}

void VideoAnalyticsClient::stop()
{
    running = false;
    info("stop", QString("va client stop. url = %1").arg(url.toString()));
}
