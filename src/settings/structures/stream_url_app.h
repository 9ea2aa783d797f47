// An outside program that a camera's stream address can be opened with.
#pragma once

#include "serialization/serializable.h"

#include <QtCore/QMetaType>

namespace settings::structures {

class stream_url_app : public serializable
{
public:
    // "args" is emptied and refilled from an array; the rest keep their value when missing.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;

    // Some argument holds "%url%".
    bool uses_url() const;
    // args with every "%url%" replaced by url. The caller starts path with this list
    // as separate arguments (QProcess), never through a shell.
    QStringList arguments(const QString& url) const;

    // Registers the type under "settings::structures::stream_url_app".
    static void register_meta_type();

    bool console = false;
    QString name;
    QString path;
    QStringList args;
};

} // namespace settings::structures

Q_DECLARE_METATYPE(settings::structures::stream_url_app)
