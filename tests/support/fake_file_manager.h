// Stands in for the desktop's file manager (org.freedesktop.FileManager1) on a
// private bus: it records the items it is asked to show. Serve it from a thread of
// its own, as another process would answer.
#pragma once

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace testsupport {

class fake_file_manager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Every item URI of the calls so far, each call followed by "startup:<id>".
    QStringList shown()
    {
        QMutexLocker lock(&mutex);
        return items;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startup_id)
    {
        QMutexLocker lock(&mutex);
        items += uris;
        items << QStringLiteral("startup:") + startup_id;
    }

private:
    QMutex mutex;
    QStringList items;
};

} // namespace testsupport
