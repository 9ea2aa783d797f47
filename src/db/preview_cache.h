// The last picture of each camera for a few minutes, so that a cell opening the
// camera again can show it while the stream loads. Bounded by age, not by count.
#pragma once

#include "core/mixins/cache_storage.h"
#include "common/camera/ident.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtGui/QPixmap>

namespace utils {
class clock;
}

namespace db::cache {

// Safe from any thread: every path to the store takes the data lock before the
// settings lock. The clean-up runs every cleanup_interval_ms on the clock's
// single shots, on the thread that made the cache.
class preview : public QObject, public mixins::cache_storage
{
public:
    static constexpr int cleanup_interval_ms = 60000;

    struct entry {
        time_point stamp;
        QPixmap picture;
    };

    // The process-wide cache, made on the first call.
    static preview* instance();

    // Tests make their own on a clock of theirs (nullptr: the system clock).
    explicit preview(utils::clock* clock = nullptr);
    ~preview() override;

    // Stores the picture as the camera's, replacing the one before.
    void insert(const common::camera::ident& camera, const QPixmap& picture);
    // The camera's picture while it is fresh; a null picture otherwise.
    QPixmap get(const common::camera::ident& camera);

    QList<record> params() const override;
    // Off empties the store.
    void set_enabled(bool on) override;
    // 1 to 10 minutes; anything else only warns.
    void set_max_lifecycle(int minutes) override;
    qint64 count() override;
    bool lifecycle_supported() const override { return true; }
    bool memory_tracking() const override { return true; }
    QList<record> counters() override;

    // How often the clean-up ran (tests).
    int cleanup_runs() const { return cleanups; }

    // depth × height × width ÷ 8 bytes.
    static qint64 picture_memory(const QPixmap& picture);

protected:
    void do_clear() override;
    void cleanup() override;

private:
    void schedule_cleanup();

    utils::clock* clock = nullptr;
    QMap<common::camera::ident, entry> store;
    std::atomic<int> cleanups{0};
};

} // namespace db::cache
