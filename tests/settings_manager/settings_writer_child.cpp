// Stand-in for a client that keeps saving its settings: loads the files of the given
// folders, signs in, and rewrites a large user settings file until it is killed.
// Arguments: application folder, configuration folder, number of cameras.
// Prints "ready" once the first large file is written.
#include "core/logs/journal.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    logs::journal::instance()->set_stdout_enabled(false);

    settings::manager::locations where;
    where.app_dir = QString::fromLocal8Bit(argv[1]);
    where.config_dir = QString::fromLocal8Bit(argv[2]);
    where.config_dirs = QStringList{where.config_dir};
    settings::manager m(where);
    if (!m.load(settings::load_callbacks()))
        return 3;

    const settings::account owner(QStringLiteral("w.example"), QStringLiteral("writer"), QStringLiteral("pw"));
    m.set_current_account(owner);
    settings::user_settings s = m.user_settings();
    s.cameras.clear();
    const uint cameras = QByteArray(argv[3]).toUInt();
    for (uint id = 1; id <= cameras; ++id)
        s.cameras << common::camera::ident(QStringLiteral("{7d1c0a52-0c6e-4b8e-9a61-5c3e2f1d0b9a}"), id);
    m.set_user_settings(owner, s);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    for (int round = 0;; ++round) {
        s.common.player_buffer_size = round % 50;
        m.set_user_settings(owner, s);
    }
}
