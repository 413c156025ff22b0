#include "access/LoginDialog.h"

#include "ui_LoginDialog.h"

#include "access/AccessContext.h"
#include "data/Connection.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FormStyle.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

namespace tevrok {

namespace {
constexpr int clientWidth = 478;
constexpr int clientHeight = 217;
} // namespace

LoginDialog::LoginDialog(AccessContext& context, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::LoginDialog>()), superAccounts_(context.connection), context_(context)
{
    ui_->setupUi(this);
    FormStyle::makeFixedDialog(this, clientWidth, clientHeight);

    setFont(FormStyle::formFont());

    connect(ui_->okButton, &QPushButton::clicked, this, [this] { guarded([this] { logIn(); }); });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { guarded([this] { withdrawEditingAndClose(); }); });
    connect(ui_->logOutButton, &QPushButton::clicked, this, [this] { guarded([this] { logOut(); }); });
    showOperator();

    ui_->passwordEdit->setFocus();
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::showModal(AccessContext& context, QWidget* parent)
{
    LoginDialog dialog(context, parent);
    dialog.exec();
}

void LoginDialog::logIn()
{
    // From any state, a failed attempt leads to "logged out" and a successful one to
    // "logged in"; a database error leaves the commands as they were, but nobody logged in.
    context_.currentOperator.clear();

    superAccounts_.close();
    const SqlDialect& dialect = SqlDialect::forProvider(context_.connection.target().provider);
    superAccounts_.setStatement(dialect.selectSuperAccounts(ui_->passwordEdit->text()));
    // Whatever the outcome, nobody is logged in now.
    showOperator();
    superAccounts_.open();

    if (!superAccounts_.isEmpty()) {
        // No order is asked for: the first row the server returns names the operator.
        const QString name = superAccounts_.text(QStringLiteral("czy"));
        context_.currentOperator = name;
        context_.gated.setAllEnabled(true);
        context_.log.add(QLatin1Char(' ') + name + QStringLiteral(" 登录成功！"));
        accept();
        return;
    }

    context_.gated.setAllEnabled(false);
    Dialogs::current().message(this, QStringLiteral("警告信息"), QStringLiteral("登录失败！"), Dialogs::Icon::Warning,
                               Dialogs::Buttons::Ok);
    ui_->passwordEdit->clear();
    ui_->passwordEdit->setFocus();
}

void LoginDialog::withdrawEditingAndClose()
{
    context_.gated.withdrawEditing();
    reject();
}

void LoginDialog::logOut()
{
    const QString name = context_.currentOperator;
    context_.currentOperator.clear();
    context_.gated.setAllEnabled(false);
    context_.log.add(QLatin1Char(' ') + name + QStringLiteral(" 注销成功！"));
    accept();
}

void LoginDialog::showOperator()
{
    const bool loggedIn = !context_.currentOperator.isEmpty();
    ui_->operatorLabel->setText(loggedIn ? QStringLiteral("当前操作员：") + context_.currentOperator : QString());
    ui_->operatorLabel->setVisible(loggedIn);
    ui_->logOutButton->setVisible(loggedIn);
}

void LoginDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        ui_->closeButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the main window.
    FormStyle::centreOnScreen(this);
}

} // namespace tevrok
