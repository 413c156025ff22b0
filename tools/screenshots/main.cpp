// tevrok_screenshots <installation folder> <output folder> [--sends N]: opens the main window of
// the installation in that folder (its tumbel.ini and database) at its default size, turns to
// each of the four pages and saves a picture of the window for each, page1.png to page4.png.
// With --sends, N sample sends of the upload list are first recorded in the send log, so that
// its page has rows to show.
#include "app/MainWindow.h"
#include "core/ProgramCore.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <exception>

namespace {

void processEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Rows of the send log made from the upload list's rows, as a send records them.
void recordSends(tevrok::MainWindow& window, int count)
{
    const tevrok::SqlDialect& sql = window.core().dialect();
    tevrok::DataSet& list = window.core().uploadQuery();
    tevrok::DataSet& scratch = window.core().scratchQuery();
    int sent = 0;
    for (list.first(); !list.eof() && sent < count; list.next(), ++sent) {
        tevrok::SqlDialect::SendLogRow row;
        row.stationNo = list.text(QStringLiteral("stationNo"));
        row.tzh = list.text(QStringLiteral("tzh"));
        row.hm = list.text(QStringLiteral("hm"));
        row.dz = list.text(QStringLiteral("dz"));
        row.readTime = list.value(QStringLiteral("cbrq")).toDateTime();
        row.volume = list.text(QStringLiteral("zs"));
        row.sl = list.text(QStringLiteral("sl"));
        row.sendJson = QStringLiteral("{\"stationNo\":\"%1\",\"volume\":%2}").arg(row.stationNo, row.volume);
        row.returnJson = QStringLiteral("{\"code\":200,\"msg\":\"ok\"}");
        scratch.setStatement(sql.insertSendLog(row));
        scratch.execute();
    }
    list.first();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("installation folder"));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("folder for the pictures"));
    const QCommandLineOption sends(QStringLiteral("sends"), QStringLiteral("sample sends to record first"),
                                   QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(sends);
    parser.process(app);
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);
    const QDir folder(parser.positionalArguments().at(0));
    const QDir output(parser.positionalArguments().at(1));
    QDir().mkpath(output.path());
    QDir::setCurrent(folder.path());

    try {
        tevrok::MainWindow window(folder.filePath(QStringLiteral("tevrok")));
        window.show();
        processEventsFor(500);
        // Start-up initialisation creates the program's tables; the pictures need not wait for
        // its timer.
        window.findChild<QTimer*>(QStringLiteral("initialisationTimer"))->stop();
        window.runInitialisation();
        processEventsFor(500);
        if (const int count = parser.value(sends).toInt(); count > 0)
            recordSends(window, count);
        auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pages"));
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            processEventsFor(1000);
            const QString file = output.filePath(QStringLiteral("page%1.png").arg(page + 1));
            if (!window.grab().save(file))
                throw std::runtime_error("cannot write " + file.toStdString());
            QTextStream(stdout) << file << Qt::endl;
        }
    } catch (const std::exception& error) {
        QTextStream(stderr) << "tevrok_screenshots: " << QString::fromUtf8(error.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
