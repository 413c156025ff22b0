#include "withdrawal/webengine/helper/WebEngineStartup.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tevrok {

void WebEngineStartup::prepare()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifndef _WIN32
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        disableSandbox();
#endif
}

void WebEngineStartup::disableSandbox()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace tevrok
