#include "core/utils/run_aside.h"

#include <QtCore/QEventLoop>
#include <QtCore/QThread>

#include <exception>
#include <memory>

namespace utils {

void run_aside(const std::function<void()>& work)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->setObjectName(QStringLiteral("run_aside"));
    QEventLoop loop;
    // Emitted on the worker, received queued here: a finish before exec() is not lost.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // The loop also ends when the application quits: the work is bounded, wait for it.
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace utils
