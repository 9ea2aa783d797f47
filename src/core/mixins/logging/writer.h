// Base that gives a class its journal category, its log name, one call per
// level and named time measurements that end in a perf record.
#pragma once

#include "core/logs/record.h"
#include "core/mixins/logging/rw_base.h"
#include "core/utils/time_meter.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QStringList>

class QJsonDocument;

namespace mixins::logging {

class writer : public rw_base
{
public:
    struct spot {
        QString name;
        double ms = 0;       // since the start of the measure
        double delta_ms = 0; // since the previous spot or the start
    };

    struct measure {
        utils::time_meter meter;
        QList<spot> spots;
        double last_spot_ms = 0;
    };

    using rw_base::rw_base;
    ~writer() override = default;

    qint64 log(logs::message_level level, const QString& function, const QString& message, int flags = logs::flag::merge) const;
    qint64 log_nofunc(logs::message_level level, const QString& message, int flags = logs::flag::merge) const;
    qint64 debug(const QString& function, const QString& message, int flags = logs::flag::merge) const;
    qint64 debug_lines(const QString& function, const QStringList& lines, int flags = logs::flag::merge) const;
    qint64 debug_nofunc(const QString& message, int flags = logs::flag::merge) const;
    qint64 debug_json(const QString& function, const QJsonDocument& document, bool indented) const;
    qint64 info(const QString& function, const QString& message, int flags = logs::flag::merge) const;
    qint64 info_lines(const QString& function, const QStringList& lines, int flags = logs::flag::merge) const;
    qint64 info_nofunc(const QString& message, int flags = logs::flag::merge) const;
    qint64 warning(const QString& function, const QString& message, int flags = logs::flag::merge) const;
    qint64 warning_lines(const QString& function, const QStringList& lines, int flags = logs::flag::merge) const;
    qint64 warning_nofunc(const QString& message, int flags = logs::flag::merge) const;
    qint64 error(const QString& function, const QString& message, int flags = logs::flag::merge) const;
    qint64 error_lines(const QString& function, const QStringList& lines, int flags = logs::flag::merge) const;
    qint64 error_nofunc(const QString& message, int flags = logs::flag::merge) const;
    bool update_record(qint64 id, const QString& message) const;
    bool update_record_lines(qint64 id, const QStringList& lines) const;

    // Starts the named measure, or restarts it when it runs.
    void measure_begin(const QString& name);
    // Records a spot of a running measure; nothing for an unknown name.
    void measure_spot(const QString& name, const QString& spot_name);
    // Writes the measure as one perf record and forgets it.
    void measure_end(const QString& name);

    // Clock of the measures started from now on (nullptr: the system clock).
    void set_measure_clock(utils::clock* clock);

private:
    QMap<QString, measure> measures;
    utils::clock* measure_clock = nullptr;
};

} // namespace mixins::logging
