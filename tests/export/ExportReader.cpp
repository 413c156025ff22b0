#include "ExportReader.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString python()
{
    // Debian's interpreter, which sees Debian's python3-xlrd; another python3 on PATH may not.
    QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString script()
{
    // The test's source folder, as the build passes it to every Qt Test program.
    return QStringLiteral(TEVROK_EXPORT_TEST_SOURCES "/read_export.py");
}

} // namespace

QJsonObject ExportReader::read(const QString& format, const QString& path)
{
    const QString interpreter = python();
    if (interpreter.isEmpty())
        throw std::runtime_error("python3 is not installed");
    QProcess process;
    process.start(interpreter, {script(), format, path});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("read_export.py " + format + " failed: " +
                                  QString::fromUtf8(process.readAllStandardError()) + process.errorString())
                                     .toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(process.readAllStandardOutput(), &error);
    if (!document.isObject())
        throw std::runtime_error(("read_export.py gave no JSON: " + error.errorString()).toStdString());
    return document.object();
}

QJsonArray ExportReader::firstSheetRows(const QJsonObject& read)
{
    return read.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("rows")).toArray();
}
