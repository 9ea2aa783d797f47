// Fetches the analytics events of one live camera from the server that delivers
// its stream. This first form only keeps the address between `start` and `stop`;
// the connection comes with the analytics modules.
#pragma once

#include "app/mixins/logging/writer.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace utils {
class clock;
}

class VideoAnalyticsClient : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // clock: the delays and the no-response time (nullptr: the system clock).
    explicit VideoAnalyticsClient(QObject* parent = nullptr, utils::clock* clock = nullptr);
    ~VideoAnalyticsClient() override;

    void start(const QString& url);
    void stop();

    QUrl address() const { return url; }

signals:
    // One response body: a JSON event object or an array of them.
    void dataReceived(const QString& data);
    // The client gave up reconnecting.
    void error();

private:
    utils::clock* clock = nullptr;
    QUrl url;
    bool running = false;
};
