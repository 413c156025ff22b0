#pragma once

#include "reporting/AutomaticUpload.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <string>

namespace tevrok {

// What the daily schedule needs of the main window: its initialisation timer, the upload
// page's pickers and the status bar, and what the automatic upload needs
// of it (the upload page's selection of the candidates, the hold on the list's commands).
class ScheduleWindow : public AutomaticUpload::Front {
public:
    // The dates the rollover after midnight gives the pickers.
    struct PickerDates {
        QDate start;
        QDate end;
        QDate sendLogDay;
        QDate earliest; // the earliest date the start and end pickers accept
        QDate latest;   // the latest date they accept
    };

    // The long-time format the program writes times with, a Qt format string.
    virtual std::string longTimeFormat() const = 0;

    // The initialisation timer: starting it (again) runs initialisation three seconds on.
    virtual bool initialisationArmed() const = 0;
    virtual void armInitialisation() = 0;

    // Sets the pickers' accepted range before their dates, so that no date is clamped to the
    // range of the day before.
    virtual void resetDatePickers(const PickerDates& dates) = 0;
    // Makes "信息上报" the active page; when another page was showing, its showing runs the
    // selection.
    virtual void showUploadPage() = 0;
    // The status bar's panels 0 and 1.
    virtual void setStatusPanel(int index, const QString& text) = 0;
    // The automatic upload could not run (its selection failed): why, in the server's words
    // where it gave some. Nothing waits for an answer.
    virtual void uploadFailed(const QString& reason) = 0;

    // Whether one of the window's send sequences (a continuous send) is running.
    virtual bool sendSequenceRunning() const = 0;
    // selectCandidates: brings the upload page to the front, sets the start picker to the start,
    // selects "自动" (when it was not selected, the mode switch runs) and runs the selection.
    // holdListCommands: the automatic upload's own sequence of sends; from the first send to the
    // last, the window holds back the commands that replace or move the upload list. Before it,
    // while the upload waits for initialisation and selects its list, they may run: the upload
    // replaces the list itself afterwards.
};

} // namespace tevrok
