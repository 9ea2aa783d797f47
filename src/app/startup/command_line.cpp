#include "app/startup/command_line.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

namespace utils {

namespace {

// Qt's own options, which the application object takes out of the arguments before
// our parser sees them: those that take the next argument as their value, and flags.
const QSet<QString>& qt_value_options()
{
    static const QSet<QString> names{
        QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("icon"),             QStringLiteral("qwindowtitle"),
        QStringLiteral("session"),   QStringLiteral("display"),            QStringLiteral("style"),
        QStringLiteral("stylesheet")};
    return names;
}

const QSet<QString>& qt_flags()
{
    static const QSet<QString> names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                     QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                     QStringLiteral("sync"),    QStringLiteral("testability"),
                                     QStringLiteral("qmljsdebugger")};
    return names;
}

// The arguments with Qt's own options left out ("-platform xcb", "--style=fusion").
QStringList without_qt_options(const QStringList& arguments)
{
    QStringList ours;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            ours << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        const bool inline_value = equals >= 0;
        if (inline_value)
            name.truncate(equals);
        if (qt_flags().contains(name))
            continue;
        if (qt_value_options().contains(name)) {
            if (!inline_value)
                ++i;
            continue;
        }
        ours << argument;
    }
    return ours;
}

void add_options(QCommandLineParser& parser)
{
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
}

startup_options options_of(const QCommandLineParser& parser)
{
    startup_options options;
    options.app = parser.isSet(QStringLiteral("app"));
    options.connection = parser.value(QStringLiteral("connection"));
    options.force_login = parser.isSet(QStringLiteral("force-login"));
    options.no_autologin = parser.isSet(QStringLiteral("no-autologin"));
    options.proxy = parser.value(QStringLiteral("proxy"));
    options.title = parser.value(QStringLiteral("title"));
    options.tool = parser.value(QStringLiteral("tool"));
    options.xcompat = parser.isSet(QStringLiteral("xcompat"));
    options.window_icon = parser.value(QStringLiteral("window_icon"));
    return options;
}

} // namespace

QString command_line_error(const QStringList& arguments)
{
    QCommandLineParser parser;
    add_options(parser);
    if (parser.parse(without_qt_options(arguments)))
        return QString();
    return parser.errorText();
}

startup_options command_line(QCoreApplication& app)
{
    QCommandLineParser parser;
    add_options(parser);
    parser.process(app);
    return options_of(parser);
}

startup_options command_line_options(const QStringList& arguments)
{
    QCommandLineParser parser;
    add_options(parser);
    parser.parse(without_qt_options(arguments));
    return options_of(parser);
}

} // namespace utils
