// Tests on a thread of its own whether the files of the downloads window still exist:
// each queued path once, in arrival order, reporting through `checked` (queued to
// receivers on the GUI thread).
#pragma once

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QUuid>
#include <QtCore/QWaitCondition>

#include <functional>

class VDownloadsFileChecker : public QThread
{
    Q_OBJECT

public:
    using exists_fn = std::function<bool(const QString& path)>;

    // How long `release` waits for the thread by default.
    static constexpr int default_stop_wait_ms = 2000;

    // exists: the file test (nullptr: QFileInfo::exists).
    explicit VDownloadsFileChecker(QObject* parent = nullptr, exists_fn exists = nullptr);
    // Only once the thread has ended (see release).
    ~VDownloadsFileChecker() override;

    // Queues one path to test; thread-safe.
    void check(const QUuid& id, const QString& path);

    // Stops the thread (queued paths are dropped) and waits up to wait_ms for it; then
    // deletes the checker, or, when a file test is still busy, leaves it to delete
    // itself once run returns, with a warning. Never terminates the thread.
    static void release(VDownloadsFileChecker* checker, int wait_ms = default_stop_wait_ms);

signals:
    void checked(QUuid id, bool exists);

protected:
    void run() override;

private:
    struct entry {
        QUuid id;
        QString path;
    };

    void request_stop();

    exists_fn exists;
    bool stop = false;
    QMutex mutex;
    QWaitCondition wake;
    QList<entry> queue;
};
