// Holds up the thread that is about to take a reply's body, once, as a busy or starved
// thread is held up on a loaded machine, while the network layer's own thread goes on.
// Events of every thread pass Qt's notify callback, so the reply may live on any thread
// (the sign-in's requests run on a thread of their own). One at a time.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QThread>
#include <QtCore/qnamespace.h>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <atomic>

namespace testsupport {

class held_reader
{
public:
    explicit held_reader(int hold_ms)
    {
        hold().store(hold_ms);
        done().store(false);
        QInternal::registerCallback(QInternal::EventNotifyCallback, &notified);
    }
    ~held_reader() { QInternal::unregisterCallback(QInternal::EventNotifyCallback, &notified); }
    held_reader(const held_reader&) = delete;
    held_reader& operator=(const held_reader&) = delete;

    bool held() const { return done().load(); }

private:
    static std::atomic<int>& hold()
    {
        static std::atomic<int> ms{0};
        return ms;
    }
    static std::atomic<bool>& done()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }

    // The reply's head has been taken (its status is known): the next call its thread
    // gets for it brings the body. Returns false: the event goes on as usual.
    static bool notified(void** data)
    {
        auto* receiver = static_cast<QObject*>(data[0]);
        auto* event = static_cast<QEvent*>(data[1]);
        if (event->type() != QEvent::MetaCall || done().load())
            return false;
        auto* reply = qobject_cast<QNetworkReply*>(receiver);
        if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !done().exchange(true))
            QThread::msleep(static_cast<unsigned long>(hold().load()));
        return false;
    }
};

} // namespace testsupport
