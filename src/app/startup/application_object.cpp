#include "app/startup/application_object.h"

#include "core/utils/constants.h"

#include <QtCore/QMetaType>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

namespace startup {

namespace {

QtMessageHandler handler_before_guard = nullptr;

void guarding_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (handler_before_guard)
            handler_before_guard(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s: no display could be opened: %s\n", qPrintable(utils::product_name()),
                 qPrintable(message));
    std::fflush(stderr);
    // Not a crash: nothing ran yet that a report could tell about.
    std::_Exit(1);
}

} // namespace

void set_up_application_object()
{
    QApplication::setApplicationName(utils::product_name());
    QApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    qRegisterMetaType<quint64>("uint64_t");
}

display_guard::display_guard()
{
    handler_before_guard = qInstallMessageHandler(guarding_handler);
}

display_guard::~display_guard()
{
    qInstallMessageHandler(handler_before_guard);
    handler_before_guard = nullptr;
}

} // namespace startup
