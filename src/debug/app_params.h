// The rows of the application-parameters window: live counters, the debug
// settings, the build's identity and the caches' settings, as an indented tree or
// as a linear list of values with their whole caption paths.
#pragma once

#include "core/mixins/settings/app_param.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>

#include <functional>
#include <memory>

namespace models {

class app_params : public QAbstractTableModel
{
    Q_OBJECT

public:
    using record = mixins::settings::app_param::record;
    using param_source = mixins::settings::app_param::param_source;

    struct row {
        param_source source = param_source::counters;
        QString parent_key;
        QString name;
        QString title;
        bool has_children = false;
        uint depth = 0;
        QString value;

        QString key() const;
    };

    // Where the rows' values come from; the program's journal, caches and
    // settings unless a caller puts in its own.
    struct providers {
        std::function<QString()> uptime;
        std::function<QList<record>()> preview_counters;
        std::function<QList<record>()> events_counters;
        std::function<QList<record>()> journal_counters;
        std::function<QList<record>()> debug_params;
        std::function<QString()> capabilities;
        std::function<QList<record>()> preview_params;
        std::function<QList<record>()> events_params;
        std::function<QList<record>()> journal_params;
    };
    static providers default_providers();

    explicit app_params(QObject* parent = nullptr, providers sources = default_providers());

    // Stores the mode and rebuilds every row.
    void set_linear(bool linear);
    bool is_linear() const { return linear; }
    // New values for the counter rows, in place.
    void refresh_counters();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void append_records(param_source source, const QList<record>& records, const record& parent, uint depth);

    providers sources;
    bool linear = false;
    QList<std::shared_ptr<row>> rows;
};

} // namespace models
