#include "DayLog.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QStringDecoder>

#include <thread>

namespace tevrok::testing {

namespace {

constexpr qsizetype stampLength = 23; // 2023-12-19 08:05:03.042

} // namespace

DayLog::DayLog(const QString& workingFolder, QDate day)
    : path_(workingFolder + QStringLiteral("/log/") + day.toString(QStringLiteral("yyyyMMdd")) +
            QStringLiteral("_qarvo.log"))
{
}

DayLog::DayLog(const QString& workingFolder, const char* charset, QDate day) : DayLog(workingFolder, day)
{
    charset_ = charset;
}

void DayLog::poll()
{
    const QDateTime now = QDateTime::currentDateTime();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\r\n"))
        return;
    QString text;
    if (charset_) {
        const std::string utf8 = platform::CodePage::toUtf8(bytes.chopped(2).toStdString(), charset_);
        text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    } else {
        QStringDecoder decode(QStringDecoder::System);
        text = decode(bytes.chopped(2));
    }
    const QStringList texts = text.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i < static_cast<qsizetype>(lines_.size())) {
            // Lines are only ever appended; a line that changed in place (typed into) counts as
            // new from now on.
            if (lines_[i].text != texts[i])
                lines_[i] = {texts[i], stampOf(texts[i]), now};
            continue;
        }
        lines_.push_back({texts[i], stampOf(texts[i]), now});
    }
}

bool DayLog::waitFor(const QString& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        poll();
        if (!linesWith(text).empty())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<DayLog::Line> DayLog::linesWith(const QString& text) const
{
    std::vector<Line> found;
    for (const Line& line : lines_)
        if (line.text.contains(text))
            found.push_back(line);
    return found;
}

QStringList DayLog::uploadLines(int occurrence) const
{
    QStringList texts;
    int seen = -1;
    for (const Line& line : lines_) {
        const QString text = textOf(line.text);
        if (text == QStringLiteral(" 开始自动上传"))
            ++seen;
        if (seen == occurrence)
            texts << text;
        if (seen == occurrence && text == QStringLiteral(" 结束自动上传"))
            break;
    }
    return texts;
}

QString DayLog::dump() const
{
    QStringList texts;
    for (const Line& line : lines_)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

QDateTime DayLog::stampOf(const QString& line)
{
    return QDateTime::fromString(line.left(stampLength), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString DayLog::textOf(const QString& line)
{
    return stampOf(line).isValid() ? line.mid(stampLength) : line;
}

} // namespace tevrok::testing
