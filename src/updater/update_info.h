// An offered release: its build, version and date, the installer's address and
// the change list of every release since the installed one.
#pragma once

#include "updater/version_info_base.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QStringList>

namespace utils::updates {

class update_info : public version_info_base
{
public:
    // One release of the change list.
    class changelog_entry : public version_info_base
    {
    public:
        QStringList changes; // one text per change

        // The release's fields, then "changes", an array of texts.
        void read(const QJsonObject& object) override;
    };

    QList<changelog_entry> changelog; // in the order of the reply
    QString download_url;

    // True when it names a build (build is not 0).
    bool valid() const;

    // The release's fields, then "changelog" (an array of objects) and "download_url"
    // (text). Throws utils::json::parse_exception naming the first fault.
    void read(const QJsonObject& object) override;
};

} // namespace utils::updates

Q_DECLARE_METATYPE(utils::updates::update_info)
