#include "log/ActivityLog.h"

#include "platform/FreedMemory.h"
#include "runtime/ProgramClock.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tevrok {

ActivityLog::ActivityLog(QPlainTextEdit* memo, QTimer* autoSaveTimer, QTimer* idleCloseTimer, QString folder,
                         QByteArray charset)
    : memo_(memo), memoAlive_(memo), autoSaveTimer_(autoSaveTimer), idleCloseTimer_(idleCloseTimer),
      file_(std::move(folder), std::move(charset)), fileName_(fileNameFor(today()))
{
    // A change above the saved part (an edit, a clear, lines taken in at the top) means the
    // file can no longer be brought up to the memo by appending.
    memoWatch_ =
        QObject::connect(memo_->document(), &QTextDocument::contentsChange, memo_, [this](int position, int, int) {
            if (position < savedLength_)
                editedAbove_ = true;
        });
    showTimer_ = std::make_unique<QTimer>();
    showTimer_->setSingleShot(true);
    QObject::connect(showTimer_.get(), &QTimer::timeout, memo_, [this] { showAddedLines(); });
    loadTimer_ = std::make_unique<QTimer>();
    loadTimer_->setSingleShot(true);
    QObject::connect(loadTimer_.get(), &QTimer::timeout, memo_, [this] {
        loadPiece();
        showLater();
    });
}

ActivityLog::~ActivityLog()
{
    QObject::disconnect(memoWatch_);
    // A memo that outlives the log holds the whole day and paints again.
    if (!memoAlive_)
        return;
    completeLoad();
    if (showTimer_->isActive())
        showAddedLines();
}

QString ActivityLog::timestamp(const QDateTime& at)
{
    return LogFile::timestamp(at);
}

QString ActivityLog::timestamp() const
{
    return timestamp(ProgramClock::now());
}

QString ActivityLog::fileNameFor(const QDate& day)
{
    return LogFile::fileNameFor(day);
}

QString ActivityLog::filePath() const
{
    return file_.pathOf(fileName_);
}

QDate ActivityLog::today() const
{
    return ProgramClock::now().date();
}

void ActivityLog::add(const QString& text)
{
    addLine(timestamp() + text);
}

void ActivityLog::addLine(const QString& line)
{
    // The log reaches megabytes in a day: look at the last character only, never at the
    // whole text. The document's final paragraph separator is not part of the text, so the
    // text's last character sits just before it.
    QTextDocument* document = memo_->document();
    QString insertion;
    if (!document->isEmpty()) {
        const QChar last = document->characterAt(document->characterCount() - 2);
        if (last != QChar::ParagraphSeparator && last != QChar::LineSeparator)
            insertion += u'\n';
    }
    // The view breaks at U+2028 and U+2029 too, and saves them as line ends.
    insertion += LogFile::singleLine(line);
    insertion += u'\n';
    showLater();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(insertion);
}

void ActivityLog::showLater()
{
    if (showTimer_->isActive())
        return;
    // Each line the view shows on its own costs a repaint of the view and both scroll bars
    // (and of what lies under them), which is what a window's upload would spend most of its
    // time on; the lines of one report, or of reports in quick succession, are shown together.
    memo_->setUpdatesEnabled(false);
    const qint64 since = sinceShown_.isValid() ? sinceShown_.elapsed() : showIntervalMs;
    showTimer_->start(since >= showIntervalMs ? 0 : int(showIntervalMs - since));
}

void ActivityLog::showAddedLines()
{
    showTimer_->stop();
    memo_->setUpdatesEnabled(true);
    // Scrolling rather than moving the memo's own cursor leaves the user's typing position alone.
    QScrollBar* scrollBar = memo_->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    sinceShown_.start();
}

QStringList ActivityLog::lines() const
{
    completeLoad();
    const QString text = memo_->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList result = text.split(u'\n');
    if (result.last().isEmpty())
        result.removeLast();
    return result;
}

void ActivityLog::load()
{
    // A folder that cannot be made is reported by the first save, which names the file.
    file_.makeFolder();
    fileName_ = fileNameFor(today());
    fileUnread_ = false;
    fileSize_.reset();
    loadTimer_->stop();
    earlier_.clear();
    std::optional<QString> text;
    try {
        text = file_.readText(fileName_);
    } catch (const std::runtime_error& error) {
        // Shown once by the caller; the saves that find the file still unreadable keep quiet.
        fileUnread_ = true;
        failure_ = QString::fromUtf8(error.what());
        throw;
    }
    if (text && text->size() > loadedAtOnceUnits) {
        // The view takes a large day's lines a piece at a time once the window runs: a view
        // makes each line a block of its document, about 15 ms a MB here, which would hold the
        // window back from showing for a busy day's 10 MB.
        memo_->clear();
        earlier_ = std::move(*text);
        earlierAt_ = 0;
        loadTimer_->start(0);
    } else if (text) {
        memo_->setPlainText(*text);
    }
    addLine(QString());
}

void ActivityLog::loadPiece() const
{
    if (earlierAt_ >= earlier_.size())
        return;
    // Whole lines, put before what this run has added since.
    const qsizetype lineEnd = earlier_.indexOf(u'\n', std::min(earlier_.size() - 1, earlierAt_ + pieceUnits - 1));
    const qsizetype end = lineEnd < 0 ? earlier_.size() : lineEnd + 1;
    QTextCursor cursor(memo_->document());
    cursor.setPosition(int(earlierAt_));
    cursor.insertText(QStringView(earlier_).mid(earlierAt_, end - earlierAt_).toString());
    earlierAt_ = end;
    if (earlierAt_ >= earlier_.size()) {
        dropEarlier();
    } else {
        loadTimer_->start(0);
    }
}

void ActivityLog::completeLoad() const
{
    if (earlier_.isEmpty())
        return;
    loadTimer_->stop();
    QTextCursor cursor(memo_->document());
    cursor.setPosition(int(earlierAt_));
    cursor.insertText(QStringView(earlier_).mid(earlierAt_).toString());
    dropEarlier();
}

void ActivityLog::dropEarlier() const
{
    earlier_ = QString();
    earlierAt_ = 0;
    // The file's text as read, and its bytes, are megabytes the allocator would otherwise keep.
    platform::releaseFreedMemory();
}

bool ActivityLog::takeInUnreadFile()
{
    if (!fileUnread_)
        return false;
    completeLoad();
    // A file that has gone meanwhile has no lines left to keep.
    const QStringList fileLines = file_.read(fileName_).value_or(QStringList());
    fileUnread_ = false;
    // As load() would have left the memo: the file's lines, the empty line that opens this
    // run, then what this run has logged so far.
    QString text = fileLines.isEmpty() ? QString() : fileLines.join(u'\n') + u'\n';
    text += u'\n';
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(text);
    showLater();
    return true;
}

bool ActivityLog::takeInAppendedLines()
{
    std::uint64_t size = 0;
    const std::optional<QStringList> appended = file_.linesAfter(fileName_, *fileSize_, size);
    if (!appended)
        return false;
    // After the saved part, which ends at a line end, and before what this run has logged since:
    // the position is not above the saved part, so the memo can still be appended to.
    QString text;
    for (const QString& line : *appended)
        text += LogFile::singleLine(line) + u'\n';
    QTextCursor cursor(memo_->document());
    cursor.setPosition(int(savedLength_));
    cursor.insertText(text);
    savedLength_ += text.size();
    fileSize_ = size;
    return true;
}

void ActivityLog::write(bool restartIdleClose)
{
    completeLoad();
    std::optional<std::runtime_error> unreadable;
    try {
        // Taking the file's lines in is a change of the memo, which stops the idle close.
        if (takeInUnreadFile())
            restartIdleClose = true;
    } catch (const std::runtime_error& error) {
        unreadable = error;
    }

    // The idle-close count of the database begins again with every save.
    if (restartIdleClose) {
        idleCloseTimer_->stop();
        idleCloseTimer_->start();
    }
    // Replacing a file not yet read would drop the earlier runs' lines.
    if (unreadable)
        throw *unreadable;

    if (fileSize_ && !editedAbove_) {
        QString added = textFrom(savedLength_);
        std::optional<std::uint64_t> size = file_.append(fileName_, added, *fileSize_);
        // A file that has grown since: another program added to it.
        if (!size && takeInAppendedLines()) {
            added = textFrom(savedLength_);
            size = file_.append(fileName_, added, *fileSize_);
        }
        if (size) {
            saved(savedLength_ + added.size(), added.isEmpty() || added.endsWith(u'\n'), *size);
            return;
        }
    }
    const QString text = memo_->toPlainText();
    saved(text.size(), text.isEmpty() || text.endsWith(u'\n'), file_.write(fileName_, text));
}

QString ActivityLog::textFrom(qsizetype position) const
{
    QTextCursor cursor(memo_->document());
    cursor.setPosition(int(position));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // The replacements the document's plain text makes of the same characters.
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0xfdd0: // beginning and end of a frame
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

void ActivityLog::saved(qsizetype length, bool endsAtLineEnd, std::uint64_t size)
{
    editedAbove_ = false;
    savedLength_ = length;
    // A last line without its line end got one in the file; a line added later would follow it
    // in the memo without one, so the next save writes the whole file.
    if (endsAtLineEnd)
        fileSize_ = size;
    else
        fileSize_.reset();
}

bool ActivityLog::attemptSave(bool restartIdleClose, bool quietRepeat)
{
    const QString previous = failure_;
    try {
        write(restartIdleClose);
    } catch (const std::runtime_error& error) {
        failure_ = QString::fromUtf8(error.what());
        if (!quietRepeat || failure_ != previous)
            throw;
        return false;
    }
    failure_.clear();
    return true;
}

void ActivityLog::save()
{
    attemptSave(true, false);
}

void ActivityLog::changed()
{
    retrying_ = false;
    // A running auto-save is left alone: changes must not postpone the save.
    if (!autoSaveTimer_->isActive())
        autoSaveTimer_->start();
    if (idleCloseTimer_->isActive())
        idleCloseTimer_->stop();
}

void ActivityLog::autoSave()
{
    autoSaveTimer_->stop();
    const bool retry = retrying_;
    retrying_ = false;
    bool saved = false;
    // The next attempt comes 5 s later whether or not this failure is shown.
    const auto retryLater = [this] {
        autoSaveTimer_->start();
        retrying_ = true;
    };
    try {
        saved = attemptSave(!retry, true);
    } catch (...) {
        retryLater();
        throw;
    }
    if (!saved)
        retryLater();
}

bool ActivityLog::rollover()
{
    const QString name = fileNameFor(today());
    // Until both saves have succeeded the memo holds lines the old day's file may lack, so
    // the switch stays due.
    rolloverDue_ = name != fileName_;
    if (!attemptSave(true, true) || name == fileName_)
        return false;
    if (!attemptSave(true, true))
        return false;
    fileName_ = name;
    rolloverDue_ = false;
    memo_->clear();
    fileSize_.reset();
    savedLength_ = 0;
    return true;
}

} // namespace tevrok
