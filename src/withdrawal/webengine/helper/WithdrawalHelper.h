#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QSocketNotifier;

namespace tevrok {

class WithdrawalWindow;

// The withdrawal helper's side of the conversation with the program (WithdrawalProtocol):
// reads requests from a descriptor (its standard input), runs them on its one withdrawal
// window and writes each answer to another (its standard output). The helper's application
// quits when the window closes or the program closes the input.
class WithdrawalHelper : public QObject {
    Q_OBJECT
public:
    WithdrawalHelper(int input, int output);
    ~WithdrawalHelper() override;

    // One request's answer line.
    QByteArray answer(const QStringList& request);

private:
    void readInput();
    void write(const QByteArray& line);

    int input_;
    int output_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
    QPointer<WithdrawalWindow> window_;
    bool opened_ = false;
};

} // namespace tevrok
