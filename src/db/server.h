// One signed-in server of the service: its API client, its ident and its
// display name. Created and kept by db::servers.
#pragma once

#include "app/mixins/logging/writer.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace api {
class client;
}

namespace db {

class server : public mixins::logging::writer
{
public:
    // The progress of one connection.
    struct progress_cbs {
        enum class stage : int {
            probe = 1,
            login = 2,
            cameras_request = 3,
            cameras_index = 4,
            devices_request = 5,
            devices_index = 6,
            sip = 7,
            analytics = 8,
        };
        using stage_cb = std::function<void(stage)>;
        using progress_cb = std::function<void(stage, uint total, uint current, quint64 count)>;

        stage_cb on_stage;
        progress_cb on_progress;
    };

    explicit server(const QString& ident);
    ~server() override;
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    // Probes the address and signs in. False with the reason in error.
    bool connect(const QString& address, const QString& login, const QString& password, QString& error,
                 const progress_cbs::stage_cb& on_stage, const progress_cbs::progress_cb& on_progress,
                 int timeout_ms);

    api::client* api() const;
    QString ident() const;
    QString name() const;
    void set_name(const QString& name);
    // The name, or the address without scheme when it is empty.
    QString display_name() const;

private:
    std::unique_ptr<api::client> client;
    QString server_ident;
    QString server_name;
};

} // namespace db
