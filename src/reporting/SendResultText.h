#pragma once

#include "reporting/SendOperation.h"

#include <QString>

namespace tevrok {

// What the status bar tells the operator after a send: whether the report was delivered, not
// delivered (no answer after every attempt, or an error before or after the post) or refused
// by the platform (SendOperation::Outcome::refused), with the platform's own words beside it
// when its answer is a JSON object with a "msg".
class SendResultText {
public:
    // How the sends of one run ended.
    struct Tally {
        int delivered = 0;
        int notDelivered = 0;
        int refused = 0;

        // Counts one send; a run of nothing (the list was empty, the program is ending) is
        // not counted.
        void add(const SendOperation::Outcome& outcome);
    };

    // The "msg" member of an answer that is a JSON object, as text (a number as its digits);
    // empty for any other answer.
    static QString platformMessage(const QString& answer);

    // After "单次发送"; empty when nothing was sent.
    static QString single(const SendOperation::Outcome& outcome);
    // Whether that text calls for the operator: the report was not delivered, was refused, or
    // its record failed.
    static bool needsAttention(const SendOperation::Outcome& outcome);
};

} // namespace tevrok
