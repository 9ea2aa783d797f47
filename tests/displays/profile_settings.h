// A settings manager of its own, over a temporary folder, signed in to one account
// whose display profiles the tests set.
#pragma once

#include "settings/manager.h"
#include "settings/structures/profile.h"
#include "support/test_support.h"

#include <memory>

struct profile_settings {
    testsupport::temp_dir dir;
    std::unique_ptr<settings::manager> manager;

    // False when the manager could not load or sign in.
    bool start();
    // Stores the profiles for the current account.
    bool set_profiles(const QList<settings::structures::profile>& profiles);
    QList<settings::structures::profile> profiles() const;
};

// A profile with an id and a name, optionally default with a restore delay.
settings::structures::profile make_profile(qint64 id, const QString& name, bool is_default = false, int restore_sec = 0);
// A rule of that type from start to end ("HH:mm").
settings::structures::schedule_rule make_rule(int type, const QString& start, const QString& end);
// Lines of the displays journal after the mark.
QStringList display_lines_since(qint64 mark);
