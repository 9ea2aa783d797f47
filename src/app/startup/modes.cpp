#include "app/startup/modes.h"

#include "app/FeedbackDialog.h"
#include "app/VUpdateAppDialog.h"
#include "app/ipc/instance_guard.h"
#include "app/ipc/ipc_client.h"
#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "app/startup/application_object.h"
#include "app/startup/command_line.h"
#include "app/startup/load_settings.h"
#include "app/startup/web_engine.h"
#include "stat/metrics.h"
#include "styling/facility.h"
#include "core/utils/app_version.h"
#include "core/utils/constants.h"
#include "core/utils/core_log.h"
#include "core/utils/desktop.h"
#include "core/utils/exit_signals.h"
#include "core/utils/network.h"
#include "core/utils/program_end.h"
#include "core/utils/widgets.h"
#include "archive/timeline_accessibility.h"
#include "debug/VJournalWindow.h"
#include "displays/manager.h"
#include "intercom/sip_client.h"
#include "mainwindow/MainWindow.h"
#include "widgets/plain_tool_tips.h"
#include "player/hwaccels.h"
#include "settings/log_file_options.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "settings_ui/pages/VSettingsPageAbout.h"
#include "updater/updater.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTextCodec>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <clocale>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

static void init_image_resources()
{
    Q_INIT_RESOURCE(images);
}

namespace startup {

namespace {

// The launch record: version, build, revision, branch and the Qt run-time version.
QString launch_text()
{
    return QStringLiteral("Application launched, version %1 build %2 (%3), %4, Qt %5")
        .arg(utils::app_version(), QString::number(utils::app_build()), utils::app_revision(), shown_branch(utils::app_branch()),
             QString::fromLatin1(qVersion()));
}

void configure_journal(settings::manager& manager)
{
    const settings::debug_settings debug = manager.debug_settings();
    const settings::user_settings user = manager.user_settings();
    logs::journal* journal = logs::journal::instance();
    journal->apply_settings(settings::log_file_options(user.logging));
    journal->set_enabled(debug.logging.enabled);
    journal->set_force_path(debug.logging.force_path);
    journal->set_max_count(user.logging.max_records);
    journal->set_stdout_enabled(debug.logging.enable_stdout);
    journal->set_stdout_limit(debug.logging.limit_stdout_length);
}

void set_window_icon(const startup_options& options)
{
    const QString file = window_icon_file(options.window_icon);
    if (file == options.window_icon) {
        styling::facility::instance()->set_window_icon(QIcon(file));
        return;
    }
    init_image_resources();
    // A PNG read as one: QIcon(file) would load every image plugin to ask it about
    // the file before the first window shows.
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(reader.read())));
}

// The window a second start brings forward: the modal one (the login window, a
// box), else the main window.
void bring_forward(QWidget* main_window)
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        window = main_window;
    if (!window)
        return;
    utils::core_log(logs::message_level::info, QStringLiteral("bring_forward"),
                    QStringLiteral("A second start of the program brings this window forward"));
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// A copy for the configuration folder holds it but did not answer the hand-over
// (stopped, or its window hung): said on standard error and in a box, and the start
// ends with exit_code_copy_not_answering. Nothing is claimed brought forward.
int tell_copy_not_answering(const QString& config_dir, qint64 pid)
{
    const QString pid_text = pid > 0 ? QString::number(pid) : QStringLiteral("?");
    const QString text = QStringLiteral("The program already runs for the configuration folder %1 "
                                        "(process %2), but did not answer within %3 ms")
                             .arg(config_dir, pid_text)
                             .arg(utils::ipc::instance_guard::handover_wait_ms);
    utils::core_log(logs::message_level::warning, QStringLiteral("main"), text);
    std::fprintf(stderr, "%s: %s\n", qPrintable(utils::product_name()), qPrintable(text));
    QMessageBox box(QMessageBox::Warning, utils::product_name(),
                    QStringLiteral("Программа для этой конфигурации уже запущена (процесс %1), но не отвечает.\n"
                                   "Дождитесь, пока она откликнется, или завершите её и запустите программу снова.")
                        .arg(pid_text),
                    QMessageBox::Ok);
    box.setStyleSheet(utils::load_stylesheet(QStringLiteral("global"), false));
    box.exec();
    return utils::exit_code_copy_not_answering;
}

} // namespace

QString window_icon_file(const QString& window_icon)
{
    if (!window_icon.isEmpty() && QFileInfo(window_icon).isFile())
        return window_icon;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QDir::separator()
                           + QStringLiteral("app.ico");
    if (QFileInfo(beside).isFile())
        return beside;
    return QStringLiteral(":/images/app-icon.png");
}

QString shown_branch(const QString& branch)
{
    return branch == QLatin1String("develop") ? QStringLiteral("main") : branch;
}

void set_c_locale()
{
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

int run_application_modes(int& argc, char** argv)
{
    prepare_web_engine();
    auto guard = std::make_unique<display_guard>();
    QApplication app(argc, argv);
    guard.reset();
    set_up_application_object();
    utils::accessibility::install_factory();
    widgets::plain_tool_tips::install();

    const startup_options options = utils::command_line(app);

    if (!options.tool.isEmpty())
        return run_tool(options);
    return run_application(options);
}

int run_tool(const startup_options& options)
{
    if (options.tool != QLatin1String("logs"))
        return -1;
    debug::VJournalWindow::show_instance(true);
    return QApplication::exec();
}

int run_application(const startup_options& options)
{
    logs::journal* journal = logs::journal::instance();
    logs::install_log_routing();
    journal->start();

    settings::manager* manager = settings::manager::instance();

    // One process per configuration folder: a second start brings the first one
    // forward and ends before it reads or writes any settings.
    const QString config_dir = QFileInfo(manager->user_file_path()).absolutePath();
    QPointer<QWidget> front;
    utils::ipc::instance_guard instance(config_dir);
    const utils::ipc::instance_guard::outcome held = instance.acquire();
    if (held == utils::ipc::instance_guard::outcome::handed_over) {
        const QString text = QStringLiteral("The program already runs for the configuration folder %1: "
                                            "its window is brought forward")
                                 .arg(config_dir);
        utils::core_log(logs::message_level::info, QStringLiteral("main"), text);
        std::fprintf(stderr, "%s: %s\n", qPrintable(utils::product_name()), qPrintable(text));
        return 0;
    }
    if (held == utils::ipc::instance_guard::outcome::not_reached)
        return tell_copy_not_answering(config_dir, instance.holder_pid());
    QObject::connect(&instance, &utils::ipc::instance_guard::activation_requested, &instance,
                     [&front] { bring_forward(front); });

    // Asked to end by a signal (the desktop's logout or shutdown, Ctrl+C, a closed
    // terminal), the program ends as after a normal exit and with 0, at once from
    // whatever it does or waits for: the requests waited for end unanswered, the open
    // boxes and modal windows close and no other shows (utils::program_end). At the
    // login window it ends as when that is closed, with the main window as when that
    // is closed, without questions; every event loop is told to end. The SIP client
    // then ends its calls and its registration. A further signal only closes again
    // what opened meanwhile.
    utils::exit_signals signals_to_end;
    bool signalled = false;
    QPointer<MainWindow> main_window;
    QObject::connect(&signals_to_end, &utils::exit_signals::received, &signals_to_end,
                     [&signalled, &main_window](int signal) {
                         utils::core_log(logs::message_level::info, QStringLiteral("main"),
                                         QStringLiteral("Signal %1 received: the program ends").arg(signal));
                         utils::program_end::instance()->begin();
                         if (signalled)
                             return;
                         signalled = true;
                         if (main_window)
                             main_window->end_unattended();
                         else
                             QCoreApplication::exit(0);
                     });

    QTranslator qt_translation;
    if (qt_translation.load(QStringLiteral("qt_ru.qm"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_translation);

    if (!load_settings() || signalled)
        return 0;

    configure_journal(*manager);
    utils::core_log(logs::message_level::info, QStringLiteral("main"), launch_text());

    utils::stat::metrics::instance();

    if (!options.proxy.isEmpty())
        utils::set_proxy(QUrl(options.proxy, QUrl::TolerantMode));

    const settings::app_settings app_settings = manager->app_settings();
    if (!app_settings.app_name.isEmpty())
        QCoreApplication::setApplicationName(app_settings.app_name);

    set_window_icon(options);
    set_c_locale();

    auto ipc = std::make_unique<utils::ipc::ipc_client>();
    auto login = std::make_unique<LoginDialog>(nullptr);
    LoginDialog* login_dialog = login.get();
    QObject::connect(ipc.get(), &utils::ipc::ipc_client::account_received, login_dialog,
                     [login_dialog](const settings::account& account) {
                         utils::core_log(logs::message_level::info, QStringLiteral("operator ()"),
                                         QStringLiteral("IPC server forcing account %1 login").arg(account.to_string()));
                         login_dialog->autologin(account);
                     });

    if (signalled || !login->exec_login(options.force_login, options.connection) || signalled) {
        utils::core_log(logs::message_level::info, QStringLiteral("main"),
                        QStringLiteral("Application terminated from login window"));
        login.reset();
        return 0;
    }
    login.reset();

    avformat_network_init();
    db::hw::hwaccels::instance();
    displays::manager::instance();
    MainWindow::set_feedback_runner([](QWidget* parent) { FeedbackDialog(parent).exec(); });
    settings::pages::VSettingsPageAbout::calls about;
    about.updater = utils::updater::instance();
    about.offer_update = [](const utils::updater::update_info& info, bool forced, QWidget* parent) {
        VUpdateAppDialog::offerUpdate(info, forced, parent);
    };
    about.show_check_error = &VUpdateAppDialog::showCheckError;
    about.show_up_to_date = &VUpdateAppDialog::showUpToDate;
    about.run_feedback = [](QWidget* parent) { FeedbackDialog(parent).exec(); };
    settings::pages::VSettingsPageAbout::install_calls(std::move(about));
    MainWindow::set_update_offer([](QWidget* parent, bool check) {
        if (check)
            utils::updater::instance()->check(utils::updater::check_type::automatic, true);
        VUpdateAppDialog::offerUpdate(utils::updater::instance()->last_info(), false, parent);
    });
    auto window = std::make_unique<MainWindow>();
    front = window.get();
    main_window = window.get();
    if (!options.title.isEmpty())
        window->setWindowTitle(options.title);

    utils::ipc::ipc_client* client = ipc.get();
    QObject::connect(window.get(), &MainWindow::account_change_requested, window.get(),
                     [client](const settings::account& account) {
                         client->send_change_user(account);
                         utils::restart_to_login();
                     },
                     Qt::DirectConnection);

    window->show();
    if (signalled) {
        // The signal came between the login window and this one.
        MainWindow* shown = window.get();
        QTimer::singleShot(0, shown, [shown] { shown->end_unattended(); });
    }
    const int code = QApplication::exec();

    utils::core_log(logs::message_level::info, QStringLiteral("main"),
                    QStringLiteral("Application will be terminated"));
    window.reset();
    // The SIP thread stops here, within a bounded wait, not at some point of the
    // process's end.
    db::sip::client::release_instance();
    ipc.reset();
    return code;
}

} // namespace startup
