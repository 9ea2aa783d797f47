// Which settings page a widget is, and what a page may ask of the main window.
#pragma once

#include <QtCore/QMetaType>

namespace settings::ui {

// 0 stands for no page (no parent, nothing chosen) wherever an ident is expected.
enum class page_ident : int {
    none = 0,
    about = 1,
    acs = 2,
    alarm_monitor = 3,
    cache = 4,
    common = 5,
    downloads = 6,
    events = 7,
    management = 8,
    monitors = 9,
    recording = 10,
    users = 11,
    video = 12,
};

// An action a page asks of the main window.
enum class page_actions : int {
    // Switch to another saved account; the payload holds a settings::account.
    change_account = 1,
};

// Registers both types under their full names ("settings::ui::page_ident"); a QVariant
// of a page ident converts to a signed or unsigned number. Safe to call repeatedly.
void register_page_meta_types();

} // namespace settings::ui

Q_DECLARE_METATYPE(settings::ui::page_ident)
Q_DECLARE_METATYPE(settings::ui::page_actions)
