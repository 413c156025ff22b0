#include "log/ActivityLog.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tevrok {

namespace {

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason)
{
    return std::runtime_error(what.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

QDateTime localNow()
{
    return QDateTime::fromMSecsSinceEpoch(platform::Clock::current().nowMsecsSinceEpoch());
}

} // namespace

ActivityLog::ActivityLog(QPlainTextEdit* memo, QTimer* timer4, QTimer* timer5, QString folder, QByteArray charset)
    : memo_(memo), timer4_(timer4), timer5_(timer5), folder_(std::move(folder)), charset_(std::move(charset)),
      fileName_(fileNameFor(today()))
{
}

QString ActivityLog::timestamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString ActivityLog::timestamp() const
{
    return timestamp(localNow());
}

QString ActivityLog::fileNameFor(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_qarvo.log");
}

QString ActivityLog::filePath() const
{
    return folder_ + u'/' + fileName_;
}

QDate ActivityLog::today() const
{
    return localNow().date();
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
    // One added line is one line of the file: a break inside it (a multi-line error message, a
    // platform answer) is written as a blank. The view breaks at U+2028 and U+2029 too, and
    // saves them as line ends.
    const qsizetype start = insertion.size();
    insertion += line;
    for (qsizetype i = start; i < insertion.size(); ++i) {
        const char16_t c = insertion.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            insertion[i] = u' ';
    }
    insertion += u'\n';
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(insertion);
    // Scrolling rather than moving the memo's own cursor leaves the user's typing position alone.
    QScrollBar* scrollBar = memo_->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

QStringList ActivityLog::lines() const
{
    const QString text = memo_->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList result = text.split(u'\n');
    if (result.last().isEmpty())
        result.removeLast();
    return result;
}

QByteArray ActivityLog::encode(const QString& utf16) const
{
    const QByteArray utf8 = utf16.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
    const std::string bytes = charset_.isEmpty() ? platform::CodePage::fromUtf8(view)
                                                 : platform::CodePage::fromUtf8(view, charset_.constData());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ActivityLog::decode(const QByteArray& bytes) const
{
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::string utf8 =
        charset_.isEmpty() ? platform::CodePage::toUtf8(view) : platform::CodePage::toUtf8(view, charset_.constData());
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QStringList ActivityLog::readLines(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Cannot open %1 for reading: %2"), path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("Cannot read %1: %2"), path, file.errorString());
    QStringList fileLines = decode(bytes).split(u'\n');
    if (fileLines.last().isEmpty())
        fileLines.removeLast();
    for (QString& line : fileLines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return fileLines;
}

void ActivityLog::load()
{
    // A folder that cannot be made is reported by the first save, which names the file.
    QDir().mkpath(folder_);
    fileName_ = fileNameFor(today());
    fileUnread_ = false;
    const QString path = filePath();
    if (QFileInfo::exists(path)) {
        QStringList fileLines;
        try {
            fileLines = readLines(path);
        } catch (const std::runtime_error& error) {
            // Shown once by the caller; the saves that find the file still unreadable keep quiet.
            fileUnread_ = true;
            failure_ = QString::fromUtf8(error.what());
            throw;
        }
        memo_->setPlainText(fileLines.isEmpty() ? QString() : fileLines.join(u'\n') + u'\n');
    }
    addLine(QString());
}

bool ActivityLog::takeInUnreadFile()
{
    if (!fileUnread_)
        return false;
    const QString path = filePath();
    // A file that has gone meanwhile has no lines left to keep.
    const QStringList fileLines = QFileInfo::exists(path) ? readLines(path) : QStringList();
    fileUnread_ = false;
    // As load() would have left the memo: the file's lines, the empty line that opens this
    // run, then what this run has logged so far.
    QString text = fileLines.isEmpty() ? QString() : fileLines.join(u'\n') + u'\n';
    text += u'\n';
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(text);
    QScrollBar* scrollBar = memo_->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    return true;
}

void ActivityLog::write(bool restartTimer5)
{
    std::optional<std::runtime_error> unreadable;
    try {
        // Taking the file's lines in is a change of the memo, which stops Timer5.
        if (takeInUnreadFile())
            restartTimer5 = true;
    } catch (const std::runtime_error& error) {
        unreadable = error;
    }

    // The idle-close count of the database begins again with every save.
    if (restartTimer5) {
        timer5_->stop();
        timer5_->start();
    }
    // Replacing a file not yet read would drop the earlier runs' lines.
    if (unreadable)
        throw *unreadable;

    // Every line ends in CR LF, the last one too: the same bytes as joining lines() with
    // CR LF after each, without splitting a day's text into lines.
    QString text = memo_->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    text.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray bytes = encode(text);

    // Written beside the day's file and renamed over it, so a crash or a full disk leaves the
    // previous version whole.
    const QString path = filePath();
    QSaveFile file(path);
    // Unbuffered and written until every byte is taken: QSaveFile::commit() ignores a failure of
    // its final flush and would rename a short copy into place. A short write (full disk, file
    // size limit) is followed by one that fails with the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fileError(QStringLiteral("Cannot open %1 for writing: %2"), path, file.errorString());
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            throw fileError(QStringLiteral("Cannot write %1: %2"), path, file.errorString());
        data += written;
        left -= written;
    }
    if (!file.commit())
        throw fileError(QStringLiteral("Cannot write %1: %2"), path, file.errorString());
}

bool ActivityLog::attemptSave(bool restartTimer5, bool quietRepeat)
{
    const QString previous = failure_;
    try {
        write(restartTimer5);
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
    // A running Timer4 is left alone: changes must not postpone the save.
    if (!timer4_->isActive())
        timer4_->start();
    if (timer5_->isActive())
        timer5_->stop();
}

void ActivityLog::autoSave()
{
    timer4_->stop();
    const bool retry = retrying_;
    retrying_ = false;
    bool saved = false;
    // The next attempt comes 5 s later whether or not this failure is shown.
    const auto retryLater = [this] {
        timer4_->start();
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
    return true;
}

} // namespace tevrok
