#pragma once

#include <QString>

namespace tevrok {

class DataSet;

// Finding a customer in the register list by what the operator types: a row whose ledger number
// (tzh) begins with the text or whose name (hm) contains it, compared as typed.
class CustomerSearch {
public:
    // The first such row (0-based) at or after `from`, going on from the first row after the
    // last; -1 when no row has it or the text is empty.
    static int find(const DataSet& list, const QString& text, int from);
};

} // namespace tevrok
