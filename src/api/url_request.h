// A request that the caller sends itself: its address and its form items.
#pragma once

#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace api {

struct url_request {
    QUrl url;
    QUrlQuery query;
};

} // namespace api
