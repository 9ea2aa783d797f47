// Helpers of the SIP tests: the journal's old-log texts, the Qt messages written
// while a capture lives, and the REGISTER requests the test server's relay got.
#pragma once

#include "core/logs/record.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QStringList>

namespace siptest {

inline QStringList old_log_since(qint64 mark)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::old_log))
        out.append(r.lines.join(QLatin1Char('\n')));
    return out;
}

inline bool any_contains(const QStringList& texts, const QString& needle)
{
    for (const QString& t : texts) {
        if (t.contains(needle))
            return true;
    }
    return false;
}

// The Qt messages written while it lives (one capture at a time).
class qt_messages
{
public:
    qt_messages()
    {
        current() = &texts;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (current())
                current()->append(text);
        });
    }
    ~qt_messages()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    qt_messages(const qt_messages&) = delete;
    qt_messages& operator=(const qt_messages&) = delete;

    QStringList texts;

private:
    static QStringList*& current()
    {
        static QStringList* list = nullptr;
        return list;
    }
    QtMessageHandler previous;
};

inline QList<testsupport::sip_datagram> requests_of(testsupport::test_server& server, const QString& method)
{
    QList<testsupport::sip_datagram> out;
    for (const testsupport::sip_datagram& d : server.sip_datagrams()) {
        if (d.method == method)
            out.append(d);
    }
    return out;
}

} // namespace siptest
