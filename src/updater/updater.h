// The update check: asks the maker's update service whether a newer build exists,
// one request at a time, at creation, on a recheck timer and on demand, and reports
// through signals. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "updater/update_info.h"
#include "settings/app_settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutex>
#include <QtCore/QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace utils {

class clock;

class updater : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    enum class check_type : int {
        automatic = 0, // start-up, recheck timer, main window
        user = 1,      // the user asked
    };
    Q_ENUM(check_type)

    enum class error_type : int {
        data = 0,    // the reply is not the expected JSON
        network = 1, // no reply from the service
        server = 2,  // the service or a proxy answered with an error
    };
    Q_ENUM(error_type)

    using version_info_base = updates::version_info_base;
    using update_info = updates::update_info;

    // The program's updater over the application settings of settings::manager:
    // created on the first call (GUI thread, after the settings have loaded), never
    // destroyed.
    static updater* instance();
    // The operating system named in the request.
    static QString os_name();

    // An updater over these settings ("updates": url, timeout_ms, enabled,
    // recheck_interval_hours). When enabled it checks at once and then every recheck
    // interval on the clock (nullptr: the system clock), which also stamps replies.
    explicit updater(const settings::app_settings& settings, QObject* parent = nullptr,
                     utils::clock* clock = nullptr);
    ~updater() override;

    // Starts a check unless one is pending. A pending check keeps its request; a
    // call that reports (not silent) makes it report its result, as a user check
    // when the call is one.
    void check(utils::updater::check_type type, bool silent);
    // The newer build found by the latest completed check; invalid when it found
    // none or failed.
    update_info last_info() const;
    // Local time of the latest reply; null before the first.
    QDateTime last_check() const;

signals:
    void started(utils::updater::check_type type);
    void available(const utils::updater::update_info& info, utils::updater::check_type type);
    void up_to_date(utils::updater::check_type type);
    void error(utils::updater::error_type error, const QString& description, utils::updater::check_type type);

private slots:
    void s_request_finished();

private:
    QUrl request_url() const;
    void schedule_recheck();

    settings::app_settings::updates_ config;
    check_type type = check_type::user;
    update_info last;
    QDateTime last_time;
    mutable QMutex mutex;
    QNetworkAccessManager* network;
    QNetworkReply* reply = nullptr;
    bool silent = false;
    utils::clock* clock;
    int recheck_ms = 0;

};

} // namespace utils
