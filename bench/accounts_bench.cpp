// The stored accounts of a user settings file of many accounts (10 000 by default,
// or the first argument): what listing them (stored_accounts, at every start of the
// login window, show of the servers dialog and load of the users page) and a Save of
// the settings window (set_user_settings of the current account) take, each the
// median of several runs, in milliseconds. Run by hand.
#include "core/logs/journal.h"
#include "settings/account.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median_ms(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    logs::journal::instance()->set_stdout_enabled(false);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir root;
    settings::manager::locations where;
    where.app_dir = root.filePath(QStringLiteral("app"));
    where.config_dir = root.filePath(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    settings::manager manager(where);
    if (!manager.load(settings::load_callbacks()))
        return 1;

    QList<settings::account> accounts;
    for (int i = 0; i < count; ++i) {
        accounts << settings::account(QStringLiteral("server%1.example").arg(i % 50), QStringLiteral("user%1").arg(i),
                                      QStringLiteral("secret%1").arg(i), 1);
    }
    // The import's split: the elements are made away from the GUI thread, the file is
    // written on it.
    QElapsedTimer filling;
    filling.start();
    const QJsonArray elements = settings::manager::account_elements(accounts);
    const double elements_ms = static_cast<double>(filling.nsecsElapsed()) / 1e6;
    filling.restart();
    if (!manager.add_accounts(accounts, elements))
        return 1;
    const double add_ms = static_cast<double>(filling.nsecsElapsed()) / 1e6;
    manager.set_current_account(accounts.first());

    int listed = 0;
    const double first_list = median_ms(1, [&] { listed = manager.stored_accounts(QString()).size(); });
    const double list = median_ms(5, [&] { listed = manager.stored_accounts(QString()).size(); });
    const double list_server =
        median_ms(5, [&] { manager.stored_accounts(QStringLiteral("server7.example")).size(); });
    int step = 0;
    bool saved = true;
    const double save = median_ms(5, [&] {
        settings::user_settings next = manager.user_settings();
        next.cache.events.count = 100 + (++step % 100);
        saved = manager.set_user_settings(manager.current_account(), next) && saved;
    });
    // A manager that reads the file for the first time (a start of the program).
    settings::manager fresh(where);
    if (!fresh.load(settings::load_callbacks()))
        return 1;
    const double fresh_list = median_ms(1, [&] { fresh.stored_accounts(QString()).size(); });
    // Listing again after the program's own writes.
    const double list_after_save = median_ms(5, [&] { listed = manager.stored_accounts(QString()).size(); });

    QTextStream out(stdout);
    out << "accounts " << count << ", listed " << listed << ", file "
        << QFileInfo(manager.user_file_path()).size() / (1024 * 1024) << " MiB, saves " << (saved ? "ok" : "FAILED")
        << "\n";
    out << "account_elements_ms " << elements_ms << " (import: away from the GUI thread)\n";
    out << "add_accounts_with_elements_ms " << add_ms << " (import: on the GUI thread)\n";
    out << "stored_accounts_first_ms " << first_list << "\n";
    out << "stored_accounts_fresh_manager_ms " << fresh_list << "\n";
    out << "stored_accounts_ms " << list << "\n";
    out << "stored_accounts_one_server_ms " << list_server << "\n";
    out << "save_ms " << save << "\n";
    out << "stored_accounts_after_save_ms " << list_after_save << "\n";
    return saved ? 0 : 1;
}
