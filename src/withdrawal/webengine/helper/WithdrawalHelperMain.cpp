// tevrok-withdrawal: the helper program that hosts a withdrawal window with Qt WebEngine, so
// that the program itself loads no browser engine. Started by the program for each withdrawal;
// its requests come on standard input, the answers go to standard output (WithdrawalProtocol).
#include "platform/CoreDumps.h"
#include "withdrawal/webengine/helper/WebEngineStartup.h"
#include "withdrawal/webengine/helper/WithdrawalHelper.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char* argv[])
{
    // The helper holds the API key and the report, as the program does.
    tevrok::platform::CoreDumps::disable();
    tevrok::WebEngineStartup::prepare();
    QApplication application(argc, argv);
    // Only the program's requests open and close the window.
    QApplication::setQuitOnLastWindowClosed(false);
    tevrok::WithdrawalHelper helper(STDIN_FILENO, STDOUT_FILENO);
    return QApplication::exec();
}
