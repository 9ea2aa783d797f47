// Captioned parameter records for the application-parameters window.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace mixins::settings {

class app_param
{
public:
    // One parameter: a value, or a group of nested parameters.
    struct record {
        QString name;
        QString caption;
        QList<record> children;
        QString value;

        bool operator==(const record& other) const;
        bool operator!=(const record& other) const { return !(*this == other); }
    };

    // The root of the window's tree a parameter list belongs to.
    enum class param_source : qint32 {
        counters = 1,
        debug = 2,
        app = 3,
        settings = 4,
    };

    virtual ~app_param() = default;

    // The object's parameters in display order, built from its current values.
    virtual QList<record> params() const = 0;

    // "включено" or "отключено".
    static QString enabled_text(bool enabled);

    // The record whose dotted full name ("windows.app_params.update_interval_ms")
    // equals name, or an empty record.
    static record find_record(const QList<record>& records, const QString& name);

    // Registers param_source with Qt's meta-type system under its full name.
    static void register_meta_type();
};

} // namespace mixins::settings

Q_DECLARE_METATYPE(mixins::settings::app_param::param_source)
