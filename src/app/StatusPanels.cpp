#include "app/StatusPanels.h"

#include "maintenance/OnlineUpdate.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <stdexcept>

namespace tevrok {

namespace {
constexpr int fontPixelSize = 12;
constexpr int outcomeOverTheBarMs = 15000;
constexpr std::array<int, 3> panelWidths{400, 400, 100};
constexpr int panelSpacing = 2;
// A label's room beside its text: its margin and the frame the style may draw.
constexpr int textPadding = 10;
// Dark red on a pale yellow: readable, and unlike anything else the bar shows.
const QColor warningText(160, 0, 0);
const QColor warningBackground(255, 243, 196);

int neededWidth(const QLabel& label, const QString& text)
{
    return text.isEmpty() ? 0 : QFontMetrics(label.font()).horizontalAdvance(text) + textPadding;
}
} // namespace

StatusPanels::StatusPanels(QStatusBar& bar) : bar_(bar)
{
    // A status bar keeps the smaller system-size font, so that its text fits the 19-pixel bar.
    QFont small = bar.font();
    small.setPixelSize(fontPixelSize);
    bar.setFont(small);
    row_ = new QWidget(&bar);
    row_->setObjectName(QStringLiteral("statusPanels"));
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(panelSpacing);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* panel = new QLabel(row_);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        panel->setFixedWidth(panelWidths[i]);
        panel->setAccessibleName(QStringLiteral("状态栏第%1栏").arg(i + 1));
        layout->addWidget(panel);
        panels_[i] = panel;
    }
    // The countdown's text stays as it is ("00:08:43秒后执行任务。"); the tooltip says what it counts.
    panels_[1]->setToolTip(QStringLiteral("距离下一次定时上报的时间（时:分:秒）"));
    result_ = new QLabel(row_);
    result_->setObjectName(QStringLiteral("resultPanel"));
    result_->setAccessibleName(QStringLiteral("发送结果"));
    // The row never widens the window for a long text: the panels make room, the rest is cut.
    result_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    result_->setMinimumWidth(0);
    layout->addWidget(result_, 1);
    row_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar.addWidget(row_, 1);
    row_->installEventFilter(this);

    progressBar_ = new QProgressBar(&bar);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setAccessibleName(QStringLiteral("进度"));
    progressBar_->setGeometry(panelWidths[0], 1, panelWidths[1], OnlineUpdate::progressBarHeight);
    progressBar_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("取消"), &bar);
    cancelButton_->setObjectName(QStringLiteral("cancelDownloadButton"));
    cancelButton_->setAccessibleName(QStringLiteral("取消下载"));
    cancelButton_->setToolTip(QStringLiteral("停止下载更新，程序不更新"));
    cancelButton_->setGeometry(panelWidths[0] + panelWidths[1], 1, panelWidths[2], OnlineUpdate::progressBarHeight);
    cancelButton_->hide();
}

QAbstractButton* StatusPanels::cancelButton() const
{
    return cancelButton_;
}

QLabel* StatusPanels::panel(int index) const
{
    if (index < 0 || index >= static_cast<int>(panels_.size()))
        throw std::out_of_range("status panel index out of range");
    return panels_[static_cast<std::size_t>(index)];
}

void StatusPanels::setText(int index, const QString& text)
{
    QLabel* label = panel(index);
    if (label->text() == text)
        return;
    label->setText(text);
    fitPanels();
}

QString StatusPanels::text(int index) const
{
    return panel(index)->text();
}

void StatusPanels::showOutcome(const QString& text, bool warning)
{
    showResult(text, warning);
    bar_.showMessage(text, outcomeOverTheBarMs);
}

void StatusPanels::showProgress(const QString& text)
{
    // A run's first text takes an outcome's place over the bar, where it would stand for a while.
    bar_.clearMessage();
    showResult(text, false);
}

void StatusPanels::showResult(const QString& text, bool warning)
{
    resultText_ = text;
    resultWarns_ = warning;
    result_->setToolTip(text);
    QPalette palette = bar_.palette();
    if (warning) {
        palette.setColor(QPalette::WindowText, warningText);
        palette.setColor(QPalette::Window, warningBackground);
    }
    result_->setPalette(palette);
    result_->setAutoFillBackground(warning);
    fitPanels();
}

void StatusPanels::fitPanels()
{
    const int room = row_->width();
    const int spacing = panelSpacing * static_cast<int>(panels_.size());
    std::array<int, 2> widths{panelWidths[0], panelWidths[1]};
    int wanted = widths[0] + widths[1] + panelWidths[2] + spacing + neededWidth(*result_, resultText_);
    // The schedule's countdown gives room first, then its time.
    for (std::size_t i = widths.size(); i-- > 0 && wanted > room;) {
        const int least = std::min(widths[i], neededWidth(*panels_[i], panels_[i]->text()));
        const int given = std::min(widths[i] - least, wanted - room);
        widths[i] -= given;
        wanted -= given;
    }
    for (std::size_t i = 0; i < widths.size(); ++i)
        panels_[i]->setFixedWidth(widths[i]);
    // Until the bar is shown it has no room to measure.
    const int resultWidth = room - widths[0] - widths[1] - panelWidths[2] - spacing;
    result_->setText(row_->isVisible()
                         ? QFontMetrics(result_->font())
                               .elidedText(resultText_, Qt::ElideRight, std::max(0, resultWidth - textPadding))
                         : resultText_);
    placeProgressBar();
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == row_ && event->type() == QEvent::Resize)
        fitPanels();
    return QObject::eventFilter(watched, event);
}

void StatusPanels::placeProgressBar()
{
    // From the widths just given: the row's layout places the panels only later.
    const int first = row_->x() + panels_[0]->width() + panelSpacing;
    const QRect second(first, 0, panels_[1]->width(), row_->height());
    const QRect third(first + panels_[1]->width() + panelSpacing, 0, panels_[2]->width(), row_->height());
    progressBar_->setGeometry(OnlineUpdate::progressBarGeometry(second));
    cancelButton_->setGeometry(OnlineUpdate::cancelButtonGeometry(third));
}

} // namespace tevrok
