#pragma once

#include "reporting/AutomaticUpload.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <string>

namespace tevrok {

// What the daily schedule needs of the main window: its settings, its timers Timer1 and Timer3,
// the upload page's pickers and the status bar, and what the automatic upload needs of it (the
// upload page's selection of the candidates, the hold on the list's commands).
class ScheduleWindow : public AutomaticUpload::Front {
public:
    // The dates the rollover after midnight gives the pickers.
    struct PickerDates {
        QDate start;      // DateTimePicker1
        QDate end;        // DateTimePicker2
        QDate sendLogDay; // DateTimePicker4 and DateTimePicker5
        QDate earliest;   // the earliest date DateTimePicker1 and DateTimePicker2 accept
        QDate latest;     // the latest date they accept
    };

    // CheckBox1 "启用定时发送" and the time of day of DateTimePicker3.
    virtual bool scheduleOn() const = 0;
    virtual QTime configuredTime() const = 0;
    // The long-time format the program writes times with, a Qt format string.
    virtual std::string longTimeFormat() const = 0;

    // Timer1, start-up initialisation: starting it (again) runs initialisation three seconds on.
    virtual bool timer1Enabled() const = 0;
    virtual void startTimer1() = 0;
    // Timer3, the trigger of the automatic upload, ten seconds after it is started.
    virtual bool timer3Enabled() const = 0;
    virtual void startTimer3() = 0;
    virtual void stopTimer3() = 0;

    // Sets the pickers' accepted range before their dates, so that no date is clamped to the
    // range of the day before.
    virtual void resetDatePickers(const PickerDates& dates) = 0;
    // Makes "信息上报" the active page; when another page was showing, its showing runs the
    // selection.
    virtual void showUploadPage() = 0;
    // StatusBar1's panels 0 and 1.
    virtual void setStatusPanel(int index, const QString& text) = 0;

    // Whether one of the window's send sequences (a continuous send) is running.
    virtual bool sendSequenceRunning() const = 0;
    // selectCandidates: brings the upload page to the front, sets DateTimePicker1 to the start,
    // selects "自动" (RadioButton1; when it was not selected, the mode switch runs) and runs the
    // selection (Button3Click).
    // holdListCommands: the automatic upload's own sequence of sends; from the first send to the
    // last, the window holds back the commands that replace or move the upload list. Before it,
    // while the upload waits for initialisation and selects its list, they may run: the upload
    // replaces the list itself afterwards.
};

} // namespace tevrok
