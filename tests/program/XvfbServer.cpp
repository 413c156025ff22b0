#include "XvfbServer.h"

#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace tevrok::testing {

namespace {

} // namespace

bool XvfbServer::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

XvfbServer::XvfbServer(QSize screen)
{
    QByteArray cookie(16, '\0');
    for (char& byte : cookie)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    cookie_ = QString::fromLatin1(cookie.toHex());
    // The server reads every cookie of its file at start, whatever display it is filed under;
    // clients look theirs up by the display number, known only once the server runs.
    addCookie(QStringLiteral(":0"));

    // -displayfd: the server chooses a free display and writes its number to our pipe once it
    // accepts connections.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"),
                                     authority(), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                     QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    // A test program that is killed or crashes takes its server with it.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server_.setStandardErrorFile(dir_.filePath(QStringLiteral("Xvfb.log")));
    server_.start(QIODevice::ReadOnly);
    if (!server_.waitForStarted(10000)) {
        ADD_FAILURE() << "Xvfb does not start: " << server_.errorString().toStdString();
        return;
    }
    QByteArray number;
    while (!number.endsWith('\n') && server_.waitForReadyRead(20000))
        number += server_.readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty()) {
        ADD_FAILURE() << "Xvfb did not report its display number";
        return;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(number);
    addCookie(display);
    display_ = display;
}

XvfbServer::~XvfbServer()
{
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

void XvfbServer::addCookie(const QString& display) const
{
    QProcess xauth;
    xauth.start(QStringLiteral("xauth"),
                {QStringLiteral("-q"), QStringLiteral("-f"), authority(), QStringLiteral("add"), display,
                 QStringLiteral("MIT-MAGIC-COOKIE-1"), cookie_});
    if (!xauth.waitForFinished(10000) || xauth.exitStatus() != QProcess::NormalExit || xauth.exitCode() != 0)
        ADD_FAILURE() << "xauth cannot write " << authority().toStdString() << ": " << xauth.errorString().toStdString()
                      << xauth.readAllStandardError().toStdString();
}

} // namespace tevrok::testing
