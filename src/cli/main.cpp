#include "cli/UploadCommand.h"
#include "platform/CoreDumps.h"
#include "platform/Termination.h"
#include "qtcompat/StreamEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    tevrok::platform::CoreDumps::disable();
    // A scheduler's stop (SIGTERM) or Ctrl+C lets the report under way be finished and recorded;
    // a reader of the output that goes away does not end the run.
    tevrok::platform::Termination::watch();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    tevrok::useSystemEncoding(out);
    tevrok::useSystemEncoding(err);
    // The folder as the window names it for the installation's lock.
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return tevrok::UploadCommand(folder, out, err).run();
}
