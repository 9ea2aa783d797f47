#include "downloads/VDownloadsFileChecker.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QtDebug>

VDownloadsFileChecker::VDownloadsFileChecker(QObject* parent, exists_fn exists_test)
    : QThread(parent)
    , exists(exists_test ? std::move(exists_test) : exists_fn([](const QString& path) { return QFileInfo::exists(path); }))
{
}

VDownloadsFileChecker::~VDownloadsFileChecker()
{
    // release() deletes the checker only after run has returned; this covers a
    // checker that was never started or is deleted directly after its end.
    request_stop();
    if (!wait(default_stop_wait_ms))
        qWarning("~VDownloadsFileChecker: the file checker is still running");
}

void VDownloadsFileChecker::request_stop()
{
    QMutexLocker lock(&mutex);
    stop = true;
    queue.clear();
    wake.wakeAll();
}

void VDownloadsFileChecker::check(const QUuid& id, const QString& path)
{
    QMutexLocker lock(&mutex);
    queue.append({id, path});
    wake.wakeOne();
}

void VDownloadsFileChecker::release(VDownloadsFileChecker* checker, int wait_ms)
{
    if (!checker)
        return;
    checker->setParent(nullptr);
    checker->request_stop();
    if (!checker->isRunning() || checker->wait(static_cast<unsigned long>(qMax(0, wait_ms)))) {
        delete checker;
        return;
    }
    qWarning("VDownloadsFileChecker::release: a file test is still running, the checker ends on its own");
    connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    if (checker->isFinished())
        checker->deleteLater();
}

void VDownloadsFileChecker::run()
{
    forever {
        entry next;
        {
            QMutexLocker lock(&mutex);
            while (queue.isEmpty() && !stop)
                wake.wait(&mutex);
            if (stop)
                return;
            next = queue.takeFirst();
        }
        emit checked(next.id, exists(next.path));
    }
}
