#pragma once

#include "config/ConnectionSettings.h"
#include "core/UploadList.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/ReportingSettings.h"

#include <QString>

#include <functional>

class QIODevice;

namespace tevrok {

class IniFile;
class LogSink;
class SqlDialect;

// The program without its window, shared by the main window and tevrok-upload: the one
// database connection and its four data sets with the dialect of the connected server, the
// reporting settings, the log the operations write to, start-up initialisation and the upload
// list with the send operation it runs. It links no widget library.
class ProgramCore {
public:
    // One POST of a report: true when an exchange took place, with the answer's body in
    // responseText (left as it was otherwise) and its HTTP status in status (left 0 where it is
    // not known). PlatformTransport in the program; tests put a transport of their own in its
    // place.
    using Transport = std::function<bool(const QString& url, const QString& apiKey, QString& responseText,
                                         QIODevice& body, int& status)>;

    // log: the window's log view, or the day's file when there is no window. wait: the pause
    // with events handled (MessageDelay::wait unless given).
    explicit ProgramCore(LogSink& log, std::function<void(int ms)> wait = {});
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    // What to connect to: the target tumbel.ini names, with the process-wide connection
    // texts. The connection's log line names the server and the database of these settings;
    // a key of section tevrok that the program could not take gets a line in the log here.
    void setConnectionTarget(const IniFile& ini, const ConnectionSettings& settings, const QString& executableFolder);
    const ConnectionSettings& connectionSettings() const { return connectionSettings_; }
    // The automatic upload's pauses from tumbel.ini's section tevrok; a value that is not taken
    // as written gets its line in the log.
    void readUploadPacing(const IniFile& ini);
    const AutomaticUpload::Pacing& uploadPacing() const { return uploadPacing_; }

    Connection& connection() { return connection_; }
    DataSet& uploadQuery() { return uploadQuery_; }     // the upload list
    DataSet& registerQuery() { return registerQuery_; } // the account register
    DataSet& sendLogQuery() { return sendLogQuery_; }   // the send log
    DataSet& scratchQuery() { return scratchQuery_; }   // settings, lookups, inserts
    // The statements in the form the connected server understands.
    const SqlDialect& dialect() const;
    LogSink& log() { return log_; }

    // Read at every post: what the settings page shows is what the next report uses.
    ReportingSettings& reportingSettings() { return reportingSettings_; }
    void setTransport(Transport transport) { transport_ = std::move(transport); }

    UploadList& uploadList() { return uploadList_; }

    // The installation record of the billing database: the organisation and the note the
    // window's title is made of.
    struct Installation {
        QString organisation; // zls
        QString note;         // help
    };
    // The first half of start-up initialisation: opens the connection unless it is open and
    // reads the installation record.
    Installation readInstallation();
    // The second half: opens the connection unless it is open, loads the reporting settings
    // from the settings row (made with the build's default address when there is none),
    // creates the program's missing tables and the send log's missing indexes, records the reports an earlier run left
    // journalled without their row (SendJournal) and writes the send-log rows kept back while the database could not
    // take them. Every table and index made is logged.
    void prepareTables();

private:
    LogSink& log_;
    ConnectionSettings connectionSettings_;
    Connection connection_;
    DataSet uploadQuery_{connection_};
    DataSet registerQuery_{connection_};
    DataSet sendLogQuery_{connection_};
    DataSet scratchQuery_{connection_};
    ReportingSettings reportingSettings_;
    Transport transport_;
    UploadList uploadList_;
    AutomaticUpload::Pacing uploadPacing_;
};

} // namespace tevrok
