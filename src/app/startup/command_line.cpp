#include "app/startup/command_line.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>

namespace utils {

startup_options command_line(QCoreApplication& app)
{
    QCommandLineParser parser;

    const QCommandLineOption app_option(QStringLiteral("app"));
    const QCommandLineOption connection(QStringLiteral("connection"),
        QCoreApplication::translate("main", "Fills login fields using <connection> string (user:password@host)."),
        QStringLiteral("connection"));
    const QCommandLineOption force_login(QStringLiteral("force-login"));
    const QCommandLineOption no_autologin(QStringLiteral("no-autologin"));
    const QCommandLineOption proxy(QStringLiteral("proxy"),
        QCoreApplication::translate("main", "Set proxy server as <proxy>."), QStringLiteral("proxy"));
    const QCommandLineOption title(QStringLiteral("title"),
        QCoreApplication::translate("main", "Set window title to <title>."), QStringLiteral("title"));
    const QCommandLineOption tool(QStringLiteral("tool"),
        QCoreApplication::translate("main", "Call tool <tool> instead of normal start."), QStringLiteral("tool name"));
    const QCommandLineOption xcompat(QStringLiteral("xcompat"));
    const QCommandLineOption window_icon(QStringLiteral("window_icon"),
        QCoreApplication::translate("main", "Set application window icons to <window_icon>."),
        QStringLiteral("window_icon"));

    for (const QCommandLineOption* option :
         {&app_option, &connection, &force_login, &no_autologin, &proxy, &title, &tool, &xcompat, &window_icon})
        parser.addOption(*option);

    parser.process(app);

    startup_options options;
    options.app = parser.isSet(app_option);
    options.connection = parser.value(connection);
    options.force_login = parser.isSet(force_login);
    options.no_autologin = parser.isSet(no_autologin);
    options.proxy = parser.value(proxy);
    options.title = parser.value(title);
    options.tool = parser.value(tool);
    options.xcompat = parser.isSet(xcompat);
    options.window_icon = parser.value(window_icon);
    return options;
}

} // namespace utils
