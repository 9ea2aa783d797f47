// Text constants shared by every unit of the program.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

namespace utils {

// Product name shown to the user (translatable).
QString product_name();
// Default logo of the login dialog and of the about page (translatable).
QString login_logo_path();
// Units of utils::size_text: bytes, KB, MB, GB, TB.
const QStringList& size_units();
// Alarm sound played by notifications.
extern const QString alarm_sound_path;
// Flag the launcher adds and the login dialog looks for.
extern const QString no_autologin_flag;
// Built-in key that scrambles saved passwords; the application settings may
// override it (see settings::account_password_key).
extern const QByteArray password_key;

// The same constants under the names the windows use.
inline QString login_logo()
{
    return login_logo_path();
}
inline QString application_name()
{
    return product_name();
}
// Organisation name of the legacy settings store (translatable).
QString organization_name();
extern const QString& alarm_sound;
extern const QString& no_autologin_option;
// An empty text, for an empty name or title.
extern const QString empty_text;

} // namespace utils

namespace logs {

// Text colours of the journal levels, keyed by logs::message_level.
const QMap<int, QColor>& level_colors();

} // namespace logs
