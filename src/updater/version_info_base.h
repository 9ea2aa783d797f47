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

// The most characters of a version text shown: the service's text may be of any
// length, and the offer's window and the About page must fit the screen.
constexpr int max_shown_version_chars = 64;
// The version as the interface shows it: cut with "…" past max_shown_version_chars.
QString shown_version(const QString& version);

// "Версия 2.3.9, сборка 5000" (", dd.MM.yyyy" with_date and a valid date), or the
// same with the numbers in <span class='hl'> (html); the version shown cut.
QString version_text(const version_info_base& v, bool with_date, bool html);

} // namespace utils::updates
