#include "ScreenText.h"

#include "XvfbServer.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tevrok::testing {

namespace {

// The glyphs of a text as pixel lists from their top left corner: those they fill and those
// they leave blank within their bounds.
struct Glyphs {
    int width = 0;
    int height = 0;
    std::vector<QPoint> ink;
    std::vector<QPoint> blank;
    // Inked pixels whose left neighbour is (almost) blank: the left edges of stems.
    std::vector<QPoint> stems;
};

// The glyphs of text.mid(from) as they stand in a line that begins with text.left(lineStart):
// the glyphs before `from` are drawn too, since where a glyph lands within its pixel (and so
// how it is drawn) depends on the advance of those before it on the line.
// A window drawn at a scale (QT_SCALE_FACTOR) draws its texts in pixels of the screen, from a
// place that may fall within a pixel: `scale` is the window's, `offset` that place's fraction of
// a pixel, across and down.
Glyphs glyphsOf(const QString& text, qsizetype lineStart, qsizetype from, const QFont& font, qreal scale = 1,
                QPointF offset = {})
{
    const QString line = text.mid(lineStart);
    const QFontMetricsF metrics(font);
    constexpr int margin = 4;
    QImage image(int(std::ceil((metrics.horizontalAdvance(line) + 2 * margin) * scale)),
                 int(std::ceil((metrics.height() + 2 * margin) * scale)), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(margin, margin + metrics.ascent()) + offset / scale, line);
    }
    // The columns of the part looked for; the first may hold the end of the glyph before it.
    const int first = int((margin + metrics.horizontalAdvance(line.left(from - lineStart))) * scale);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = first; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 255) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Glyphs glyphs;
    if (right < 0)
        return glyphs;
    glyphs.width = right - left + 1;
    glyphs.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const int coverage = 255 - qGray(image.pixel(x, y));
            // Edges drawn part-covered depend on the exact rendering; only the clear cases count.
            if (coverage >= 192) {
                glyphs.ink.emplace_back(x - left, y - top);
                if (x > 0 && 255 - qGray(image.pixel(x - 1, y)) <= 32)
                    glyphs.stems.emplace_back(x - left, y - top);
            } else if (coverage == 0)
                glyphs.blank.emplace_back(x - left, y - top);
        }
    }
    return glyphs;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A picture with its left edges of dark on light listed: glyphs drawn dark on a light ground
// can stand only where one of their stems' left edges falls on such an edge, which leaves a
// small part of the screen to compare.
struct Picture {
    explicit Picture(const QImage& image) : pixels(image.convertToFormat(QImage::Format_RGB32))
    {
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 1; x < pixels.width(); ++x)
                if (qGray(at(x, y)) < 160 && qGray(at(x - 1, y)) >= 192)
                    edges.emplace_back(x, y);
    }
    QRgb at(int x, int y) const { return reinterpret_cast<const QRgb*>(pixels.constScanLine(y))[x]; }

    QImage pixels;
    std::vector<QPoint> edges;
};

std::optional<QPoint> search(const Picture& picture, const Glyphs& glyphs)
{
    if (glyphs.stems.empty() || glyphs.blank.empty())
        return std::nullopt;
    for (const QPoint& edge : picture.edges) {
        const QPoint candidate = edge - glyphs.stems.front();
        const int ox = candidate.x();
        const int oy = candidate.y();
        if (ox < 0 || oy < 0 || ox + glyphs.width > picture.pixels.width() ||
            oy + glyphs.height > picture.pixels.height())
            continue;
        const QRgb background = picture.at(ox + glyphs.blank.front().x(), oy + glyphs.blank.front().y());
        const auto dark = [&](QPoint p) { return qGray(background) - qGray(picture.at(ox + p.x(), oy + p.y())) >= 96; };
        const auto clear = [&](QPoint p) {
            return channelDistance(picture.at(ox + p.x(), oy + p.y()), background) <= 24;
        };
        if (std::all_of(glyphs.ink.begin(), glyphs.ink.end(), dark) &&
            std::all_of(glyphs.blank.begin(), glyphs.blank.end(), clear))
            return QPoint(ox, oy);
    }
    return std::nullopt;
}

std::vector<QFont> programFonts()
{
    // The form's font (its fields and grids, and the status bar's smaller size of it) and the
    // system's, which message boxes keep.
    QFont form(QStringLiteral("宋体"));
    form.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK")});
    std::vector<QFont> fonts;
    for (const QFont& family : {form, QFontDatabase::systemFont(QFontDatabase::GeneralFont)}) {
        for (int pixels : {12, 13, 15, 16}) {
            QFont font = family;
            font.setPixelSize(pixels);
            fonts.push_back(font);
        }
    }
    return fonts;
}

} // namespace

QImage ScreenText::grab(const XvfbServer& display, const QString& keepAs)
{
    QTemporaryDir dir;
    const QString path = keepAs.isEmpty() ? dir.filePath(QStringLiteral("screen.png")) : keepAs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("XAUTHORITY"), display.authority());
    QProcess grabber;
    grabber.setProcessEnvironment(environment);
    grabber.setProcessChannelMode(QProcess::ForwardedChannels);
    grabber.start(QStringLiteral(TEVROK_SCREEN_GRAB), {path});
    if (!grabber.waitForFinished(30000) || grabber.exitStatus() != QProcess::NormalExit || grabber.exitCode() != 0) {
        ADD_FAILURE() << "no picture of " << display.display().toStdString() << ": "
                      << grabber.errorString().toStdString();
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

std::optional<QPoint> ScreenText::find(const QImage& picture, const QString& text, const QString& message, qreal scale)
{
    const Picture pixels(picture);
    const QString whole = message.isEmpty() ? text : message;
    const qsizetype from = whole.indexOf(text);
    if (from < 0) {
        ADD_FAILURE() << text.toStdString() << " is not part of " << message.toStdString();
        return std::nullopt;
    }
    const QString shown = whole.left(from + text.size());
    // A window drawn at a scale places its texts at fractions of the screen's pixels: a text on
    // a whole or half pixel of the window's own falls within a quarter of one.
    std::vector<qreal> fractions{0};
    if (scale != 1)
        fractions = {0, 0.25, 0.5, 0.75};
    for (const QFont& font : programFonts()) {
        for (const qreal across : fractions)
            for (const qreal down : fractions)
                // The line that holds the text begins at the message's start or, wrapped, later.
                for (qsizetype lineStart = 0; lineStart <= from; ++lineStart)
                    if (const auto place =
                            search(pixels, glyphsOf(shown, lineStart, from, font, scale, QPointF(across, down))))
                        return place;
    }
    return std::nullopt;
}

QString ScreenText::keptPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(TEVROK_PROGRAM_SCREENSHOTS));
    return QStringLiteral(TEVROK_PROGRAM_SCREENSHOTS "/%1.png").arg(name);
}

QImage ScreenText::keep(const XvfbServer& display, const QString& name)
{
    return grab(display, keptPath(name));
}

void ScreenText::expectShown(const XvfbServer& display, const QString& name, const QString& message,
                             const QStringList& parts)
{
    const QString kept = keptPath(name);
    const QImage picture = grab(display, kept);
    ASSERT_FALSE(picture.isNull());
    for (const QString& part : parts)
        EXPECT_TRUE(find(picture, part, message)) << part.toStdString() << " is not shown; see " << kept.toStdString();
}

} // namespace tevrok::testing
