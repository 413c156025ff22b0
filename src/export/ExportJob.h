#pragma once

#include "export/ExportFormat.h"

#include <QString>

#include <atomic>
#include <memory>

namespace tevrok {

class ExportSnapshot;

// One export written on a thread of its own: the snapshot in the chosen format, written as
// it is made into a new file beside the old one, which it then replaces (an existing file stays
// as it was until then, and after any failure). Cancelling is possible until the whole file is
// written; a job past that point ends as written.
class ExportJob {
public:
    enum class Outcome { Running, Replacing, Written, Cancelled, Failed };
    static constexpr int progressRange = 1000;

    ExportJob(std::unique_ptr<ExportSnapshot> table, ExportFormat::Type type, QString path);
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // On the writing thread, once. Throws nothing: the outcome and error() tell what happened.
    void run();

    // From any thread. True when the file is left alone, false when the job already replaces it
    // (or has ended).
    bool cancel();
    // From any thread: 0 to progressRange, how much of the table has been written.
    int progress() const;
    // Read once run() has returned.
    Outcome outcome() const { return outcome_.load(); }
    // The failure's text for the user, naming the file.
    QString error() const { return error_; }

private:
    class CountingTable;

    void fail(const QString& error);

    std::unique_ptr<ExportSnapshot> table_;
    ExportFormat::Type type_;
    QString path_;
    std::atomic<Outcome> outcome_{Outcome::Running};
    std::atomic<bool> cancelling_{false};
    std::atomic<long long> reads_{0};
    long long expectedReads_ = 1;
    QString error_;
};

} // namespace tevrok
