#include "app/crash/crash_handler.h"
#include "app/logs/journal.h"
#include "app/logs/log_routing.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[])
{
    // Before anything else, so that a crash anywhere leaves a report.
    crash::install_handler();

    QApplication app(argc, argv);
    logs::journal* journal = logs::journal::instance();
    logs::install_log_routing();
    journal->start();
    journal->info(logs::category::core, QString(), QStringLiteral("main"),
                  QStringLiteral("Application launched"), logs::flag::merge);
    journal->info(logs::category::core, QString(), QStringLiteral("main"),
                  QStringLiteral("Application will be terminated"), logs::flag::merge);
    return 0;
}
