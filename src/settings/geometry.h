// A saved window geometry: normal rectangle, maximized and full-screen flags.
#pragma once

#include "core/mixins/settings/app_param.h"
#include "serialization/serializable.h"

#include <QtCore/QRect>

namespace settings {

class geometry : public serializable, public mixins::settings::app_param
{
public:
    geometry() = default;
    geometry(const QRect& rect, bool maximized, bool fullscreen);
    geometry(bool without_fullscreen, const QRect& rect);

    // "fullscreen" and "maximized" keep their value when missing or not booleans
    // ("fullscreen" is ignored without full-screen state); "rect" is always replaced.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QString key() const override;
    // "fullscreen", "maximized", "rect".
    QStringList diff(const serializable& other, const QString& path) const override;
    QList<record> params() const override;

    bool operator==(const geometry& other) const;
    bool operator!=(const geometry& other) const { return !(*this == other); }

    // rect brought onto the screens as they are now (settings::on_screen).
    QRect visible_rect() const;

    bool fullscreen = false;
    bool maximized = false;
    QRect rect;
    // The window has no full-screen state: "fullscreen" is neither read nor written.
    bool without_fullscreen = false;
};

} // namespace settings
