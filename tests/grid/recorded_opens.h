// Grids whose player cells start fake threads that record each open: camera, start
// time, light stream, speed and direction.
#pragma once

#include "db/server.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "player/player_thread.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>

#include <memory>

namespace grid_test {

struct opened {
    common::camera::ident camera;
    QDateTime start;
    bool light = false;
    double speed = 1.0;
    bool reverse = false;
};

// A player thread that never reads a stream.
class idle_thread : public PlayerThread
{
public:
    explicit idle_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

// A view of w × h positions holding the given cells.
inline common::view grid_view(int w, int h, const QList<common::view::cell>& cells)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(w, h);
    v.cells = cells;
    v.count = static_cast<quint64>(cells.size());
    return v;
}

inline common::view::cell camera_cell(uint id)
{
    return common::view::cell(common::camera::ident(QString(), id));
}

// A grid whose cameras all belong to one server object of its own (no registry),
// whose server clock the test sets, and whose player cells record their opens.
struct recording_grid {
    db::server server{QStringLiteral("")};
    QDateTime server_now;
    QList<opened> opens;
    VGridView grid;

    recording_grid()
    {
        // Large enough that the cells keep their own controls (a narrow cell closes
        // its own timeline).
        grid.resize(1920, 1080);
        grid.set_server_lookup([this](const common::camera::ident&) { return &server; });
        grid.set_server_time_source([this](const QString&) { return server_now; });
        grid.set_player_thread_factory(
            [](const common::camera::ident& camera, QLabel*) { return new idle_thread(camera); });
    }

    // Opens the view; from then on every open of its player cells is recorded.
    void open(const common::view& view, const QDateTime& start = QDateTime())
    {
        grid.open_view({}, view, start);
        grid.for_each_cell(true, [this](VGridWidget* cell) {
            if (auto* player = qobject_cast<VGridPlayer*>(cell)) {
                player->set_thread_factory([this](const VGridPlayer::player_data_struct& data, QLabel*) {
                    opens.append({data.camera, data.start_time, data.light_stream, data.speed, data.reverse});
                    return new idle_thread(data.camera);
                });
            }
        });
        opens.clear();
    }

    VGridPlayer* player(uint slot) const { return qobject_cast<VGridPlayer*>(grid.widget_at_slot(slot)); }
};

} // namespace grid_test
