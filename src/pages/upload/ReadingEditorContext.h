#pragma once

#include <functional>

namespace tevrok {

class Connection;
class DataSet;
class SqlDialect;

// What the reading editor reaches of the main window: the upload list it edits in place, the
// connection its own query runs on, and the upload page's state and selection.
struct ReadingEditorContext {
    // The upload list of the main window.
    DataSet& uploadList;
    // The program's connection.
    Connection& connection;
    // The statements of the connected server.
    std::function<const SqlDialect&()> dialect;
    // "手动" is selected on the upload page.
    std::function<bool()> manualMode;
    // A continuous send or the automatic upload is working through the list.
    std::function<bool()> sendSequenceRunning;
    // The selection: reads the upload list again.
    std::function<void()> runSelection;
};

} // namespace tevrok
