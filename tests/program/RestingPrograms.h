#pragma once

#include "ProgramInstallation.h"
#include "ProgramProcess.h"

#include <chrono>
#include <memory>
#include <vector>

namespace tevrok::testing {

class XvfbServer;

// The main window left alone with every upload-list size from 0 to `largestList` rows: one
// installation and one program per size, all on one X server, started a little apart so that
// their starts do not crowd a small machine into each other's measured seconds. The schedule
// is on, half a day away, so the status bar's countdown changes every second as it does at
// rest.
class RestingPrograms {
public:
    struct Share {
        // Processor time taken between the two samples; -1 when the program had ended.
        double processorSeconds = -1;
        // Wall time between the two samples.
        double seconds = 0;
        double share() const { return processorSeconds / seconds; }
    };

    RestingPrograms(const XvfbServer& display, int largestList);

    // Each program's processor time between the `from`th and the `to`th second of its life.
    // Index: the number of rows.
    std::vector<Share> measure(std::chrono::seconds from, std::chrono::seconds to);

    const ProgramInstallation& installation(int rows) const { return *installations_[rows]; }
    ProgramProcess& program(int rows) { return *programs_[rows]; }

private:
    std::vector<std::unique_ptr<ProgramInstallation>> installations_;
    std::vector<std::unique_ptr<ProgramProcess>> programs_;
};

} // namespace tevrok::testing
