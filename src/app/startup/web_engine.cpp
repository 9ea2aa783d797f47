#include "app/startup/web_engine.h"

#include <QtCore/QCoreApplication>

namespace startup {

void prepare_web_engine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace startup
