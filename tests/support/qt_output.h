// Qt's messages of the process while it lives (from any thread), kept for a test's
// checks and passed on to the handler installed before it.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QPair>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

namespace testsupport {

class qt_output
{
public:
    qt_output() { state().former = qInstallMessageHandler(&qt_output::keep); }
    ~qt_output()
    {
        qInstallMessageHandler(state().former);
        QMutexLocker lock(&state().mutex);
        state().lines.clear();
    }
    qt_output(const qt_output&) = delete;
    qt_output& operator=(const qt_output&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&state().mutex);
        QStringList texts;
        for (const auto& line : state().lines)
            texts << line.second;
        return texts;
    }
    // The messages of one type only.
    QStringList lines(QtMsgType type) const
    {
        QMutexLocker lock(&state().mutex);
        QStringList texts;
        for (const auto& line : state().lines) {
            if (line.first == type)
                texts << line.second;
        }
        return texts;
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // Forgets what was kept so far.
    void clear()
    {
        QMutexLocker lock(&state().mutex);
        state().lines.clear();
    }

private:
    struct shared {
        QMutex mutex;
        QList<QPair<QtMsgType, QString>> lines;
        QtMessageHandler former = nullptr;
    };
    static shared& state()
    {
        static shared s;
        return s;
    }
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            QMutexLocker lock(&state().mutex);
            state().lines.append(qMakePair(type, text));
        }
        if (state().former)
            state().former(type, context, text);
    }
};

} // namespace testsupport
