// Build, version text and date of a release as the update service describes it.
// The update records are only read, never written.
#pragma once

#include "core/utils/json_serializable.h"

#include <QtCore/QDate>
#include <QtCore/QString>

namespace utils::updates {

class version_info_base : public utils::json::serializable
{
public:
    int build = 0; // 0 when none
    QString version;
    QDate date;

    // Needs "build" (a number; one with a fraction reads as 0), "date" (ISO 8601
    // text; only its date part counts, unreadable text gives an invalid date) and
    // "version" (text). Throws utils::json::parse_exception naming the first fault.
    void read(const QJsonObject& object) override;
    // Empty: the records go nowhere.
    QJsonObject write() const override;
};

// "Версия 2.3.9, сборка 5000" (", dd.MM.yyyy" with_date and a valid date), or the
// same with the numbers in <span class='hl'> (html).
QString version_text(const version_info_base& v, bool with_date, bool html);

} // namespace utils::updates
