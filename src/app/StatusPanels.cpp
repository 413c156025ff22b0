#include "app/StatusPanels.h"

#include "maintenance/OnlineUpdate.h"

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <stdexcept>

namespace tevrok {

namespace {
constexpr int fontPixelSize = 12;
constexpr int sendResultShownMs = 15000;
constexpr std::array<int, 3> panelWidths{400, 400, 100};
} // namespace

StatusPanels::StatusPanels(QStatusBar& bar) : bar_(bar)
{
    // A status bar keeps the smaller system-size font, so that its text fits the 19-pixel bar.
    QFont small = bar.font();
    small.setPixelSize(fontPixelSize);
    bar.setFont(small);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* panel = new QLabel(&bar);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        panel->setFixedWidth(panelWidths[i]);
        panel->setAccessibleName(QStringLiteral("状态栏第%1栏").arg(i + 1));
        bar.addWidget(panel);
        panels_[i] = panel;
    }
    sendResult_ = new QLabel(&bar);
    sendResult_->setObjectName(QStringLiteral("resultPanel"));
    sendResult_->setAccessibleName(QStringLiteral("发送结果"));
    // A long platform message is cut at the window's edge instead of widening the window; the
    // tooltip shows it whole.
    sendResult_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar.addWidget(sendResult_, 1);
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
    panel(index)->setText(text);
}

QString StatusPanels::text(int index) const
{
    return panel(index)->text();
}

void StatusPanels::showSendResult(const QString& text)
{
    sendResult_->setText(text);
    sendResult_->setToolTip(text);
    bar_.showMessage(text, sendResultShownMs);
}

void StatusPanels::placeProgressBar()
{
    progressBar_->setGeometry(OnlineUpdate::progressBarGeometry(panels_[1]->geometry()));
    cancelButton_->setGeometry(OnlineUpdate::cancelButtonGeometry(panels_[2]->geometry()));
}

} // namespace tevrok
