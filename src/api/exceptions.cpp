#include "api/exceptions.h"

#include "core/logs/journal.h"

namespace api {

namespace {

std::string logged(const QString& operation, const QString& message)
{
    logs::journal::instance()->error(logs::category::api, QString(), operation, message, logs::flag::merge);
    return message.toStdString();
}

} // namespace

base_exception::base_exception(const QString& operation, const QString& message)
    : std::runtime_error(logged(operation, message))
{
}

execution_exception::execution_exception(const QString& operation, const QString& message)
    : base_exception(operation, message)
{
}

operation_exception::operation_exception(const QString& operation, const QString& message)
    : base_exception(operation, message)
{
}

} // namespace api
