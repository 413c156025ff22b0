#pragma once

#include "platform/LockHolderNote.h"

#include <QString>

class QTextStream;

namespace tevrok {

// tevrok-upload: the day's automatic upload without a window, for the system's scheduler. It
// reads the installation's tumbel.ini as the window does (and never writes it), takes the
// installation's lock, and on the program core the window runs too it reads the settings row,
// runs the table checks of start-up initialisation and then the automatic upload's own
// sequence with the window's send operation. Its lines go to the day's activity-log file after
// the lines already there.
class UploadCommand {
public:
    enum Status {
        Delivered = 0,      // every report was delivered and recorded (also when there were none)
        SomeFailed = 1,     // at least one report was not delivered (refused, unanswered) or not
                            // recorded by the end of the run (the journal still holds one), or the
                            // run stopped early: the platform did not answer, a report could be
                            // recorded nowhere or its journal entry not written (the journal at its
                            // read bound too), the program was asked to end
        CouldNotRun = 2,    // no or unreadable tumbel.ini (a folder in its place too), no database,
                            // an unknown provider, no lock, a failed selection
        AlreadyRunning = 3, // the window or another tevrok-upload runs from the folder
        LogNotWritten = 4   // every report was delivered and recorded, but the day's log could
                            // not be written (its reason on standard error)
    };

    // executableFolder: the installation folder with its trailing separator, as the window
    // names it for its lock. out gets one line per row and a summary; err the reason the run
    // could not be made.
    UploadCommand(QString executableFolder, QTextStream& out, QTextStream& err);

    // The whole run; nothing escapes it. A run refused because the window or another
    // tevrok-upload runs from the folder writes refusalLine() in the day's log.
    Status run();

    // The day's log line of a refused run, naming the lock's holder as its note tells it.
    static QString refusalLine(platform::LockHolderNote::Holder holder);

private:
    Status upload();
    void noteRefusal(platform::LockHolderNote::Holder holder);

    QString folder_;
    QTextStream& out_;
    QTextStream& err_;
};

} // namespace tevrok
