#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace tevrok {

// The general error display: every error that ends a command is shown in a message box
// captioned with the application title, with an error icon and an OK button.
class ErrorDisplay {
public:
    // The text as the box shows it: a full stop is appended when the last character sorts
    // above ".", unless it ends a Chinese sentence already (。！？).
    static QString displayText(const QString& message);

    static void show(const QString& message);

    // The application title: the executable's name up to its first dot until start-up
    // initialisation replaces it.
    static QString applicationTitle();
    static void setApplicationTitle(const QString& title);

    // The text an exception carries (UTF-8 for std::exception).
    static QString messageOf(const std::exception& error);
};

// Ends a command whose refusal has been said in a box of its own: the display adds nothing.
class CommandRefused : public std::exception {
public:
    const char* what() const noexcept override { return "refused"; }
};

// Runs one handler: no exception crosses the event loop, each ends in the error display.
template <class Handler> void guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const CommandRefused&) {
        // Already said.
    } catch (const std::exception& error) {
        ErrorDisplay::show(ErrorDisplay::messageOf(error));
    } catch (...) {
        ErrorDisplay::show(QStringLiteral("未知错误"));
    }
}

// Runs handler through guarded each time sender emits signal, while context lives.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)] { guarded(handler); });
}

} // namespace tevrok
