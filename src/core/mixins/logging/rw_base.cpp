#include "core/mixins/logging/rw_base.h"

#include "core/logs/record.h"

namespace mixins::logging {

rw_base::rw_base(int category_value, QString name)
    : category(category_value)
    , m_log_name(std::move(name))
{
}

QString rw_base::source_text() const
{
    return logs::source_text(category, m_log_name);
}

QString rw_base::log_name() const
{
    return m_log_name;
}

void rw_base::set_log_name(const QString& name)
{
    m_log_name = name;
}

} // namespace mixins::logging
