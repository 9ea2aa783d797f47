// Base of the debug console's command handlers: constructing it registers the
// object with the console interpreter for its handler type. It gives handlers
// the time placeholders of command texts, the printing of command output into
// the journal and the record of a command they do not know.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

namespace console {
struct command;
}

namespace mixins {

class console_handler
{
public:
    // Turns the current local date-time into the one to use (key 0 only).
    using time_rule = std::function<QVariant(const QVariant&)>;
    using time_rules = QMap<int, time_rule>;

    // Registers this object as the handler of the type; when the type is taken,
    // the first handler stays and this one never receives commands.
    explicit console_handler(int type);
    // Leaves the interpreter, so that it never calls a destroyed handler.
    virtual ~console_handler();
    console_handler(const console_handler&) = delete;
    console_handler& operator=(const console_handler&) = delete;

    // One parsed command of this handler's type; true when it was handled.
    virtual bool handle_command(const console::command& command, const QList<QVariant>& arguments,
                                const QString& text) = 0;

    // The clock of the time placeholders (nullptr: the system clock).
    void set_console_clock(utils::clock* clock);

protected:
    // Replaces every "%%now_dt%%" with the local date-time as
    // "yyyy-MM-dd HH:mm:ss" and every "%%now_ts%%" with the seconds since the
    // epoch. A rule under key 0 turns the time into the one to use; when it
    // gives a null value, the placeholders stay.
    QString console_command_process_string(const QString& text, const time_rules& rules = {}) const;
    // The lines as one Console record, at level error or info.
    static void print_console_command_results(const QStringList& lines, bool error);
    // Warning "Unhandled command %1"; handlers call it for a command number
    // they do not serve and return false.
    static void unhandled_console_command(const QString& command);

private:
    QDateTime console_now() const;

    const int handler_type;
    utils::clock* console_clock = nullptr;
};

} // namespace mixins
