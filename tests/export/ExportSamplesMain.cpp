// tevrok_export_samples FOLDER: writes the export tests' sample tables in every format into
// FOLDER, so that the files the Windows build writes can be compared with the Linux build's.
#include "ExportSamples.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: tevrok_export_samples FOLDER\n", stderr);
        return 2;
    }
    try {
        tevrok::ExportSamples::writeAll(arguments.at(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tevrok_export_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
