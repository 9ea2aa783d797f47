// The failures of API requests that throw: their root and its two kinds.
#pragma once

#include <QtCore/QString>

#include <stdexcept>

namespace api {

// Root of the API exceptions; never thrown itself. Constructing one writes its
// message as an error record (category API, the operation as the function name).
// what() is the message in UTF-8; the operation name is not kept.
class base_exception : public std::runtime_error
{
public:
    base_exception(const QString& operation, const QString& message);
};

// The request could not be executed ("Request failed"), or its reply has the
// wrong shape ("Expected array", "Expected object", "Object is missing element %1").
class execution_exception : public base_exception
{
public:
    execution_exception(const QString& operation, const QString& message);
};

// The server executed the request and reports failure, or the operation is not
// allowed.
class operation_exception : public base_exception
{
public:
    operation_exception(const QString& operation, const QString& message);
};

} // namespace api
