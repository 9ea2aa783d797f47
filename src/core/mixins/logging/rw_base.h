// What journal writers and readers share: a category and a log name.
#pragma once

#include <QtCore/QString>

namespace mixins::logging {

class rw_base
{
public:
    rw_base(int category, QString log_name);
    virtual ~rw_base() = default;

    // "Category" or "Category/log name".
    QString source_text() const;
    QString log_name() const;
    void set_log_name(const QString& name);
    int log_category() const { return category; }

protected:
    int category;
    QString m_log_name;
};

} // namespace mixins::logging
