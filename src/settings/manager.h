// Process-wide owner of the application, debug and user settings.
#pragma once

#include "app/mixins/logging/writer.h"
#include "settings/account.h"
#include "settings/app_settings.h"
#include "settings/notify.h"

#include <QtCore/QObject>

namespace settings {

class manager : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Created on the first call (GUI thread), never destroyed.
    static manager* instance();

    // A copy of the application settings.
    settings::app_settings app_settings() const;
    // A copy of the signed-in account; empty login while nobody is signed in.
    settings::account current_account() const;

signals:
    void changed(settings::notify kind);

private:
    manager();

    settings::app_settings app;
    settings::account account;
};

} // namespace settings
