// The callback of an asynchronous API request.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>

#include <functional>

namespace api {

// Called with the request's id and the reply object (empty when the request failed).
using async_cb = std::function<void(int id, const QJsonObject& reply)>;

// Registers async_cb as the meta-type "api::async_cb" on the first call, so that
// it can ride on a reply as a property and in queued calls; returns its type id.
int async_cb_type();

} // namespace api

Q_DECLARE_METATYPE(api::async_cb)
