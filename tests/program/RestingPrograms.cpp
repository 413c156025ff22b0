#include "RestingPrograms.h"

#include <QDateTime>

#include <thread>

namespace tevrok::testing {

namespace {

using namespace std::chrono_literals;

// A start takes about 0.2 s of processor time: 31 starts this far apart ask for about one
// core while they last.
constexpr auto startSpacing = 200ms;

} // namespace

RestingPrograms::RestingPrograms(const XvfbServer& display, int largestList)
{
    // An hour old: within the list's date window (yesterday and today) at any time of day.
    const QDateTime readAt = QDateTime::currentDateTime().addSecs(-3600);
    for (int rows = 0; rows <= largestList; ++rows) {
        auto& installation = installations_.emplace_back(std::make_unique<ProgramInstallation>());
        installation->addAutomaticCustomers(rows, readAt);
        installation->writeConfiguration(QTime::currentTime().addSecs(12 * 3600));
    }
    for (const auto& installation : installations_) {
        programs_.push_back(std::make_unique<ProgramProcess>(*installation, display));
        std::this_thread::sleep_for(startSpacing);
    }
}

std::vector<RestingPrograms::Share> RestingPrograms::measure(std::chrono::seconds from, std::chrono::seconds to)
{
    struct Sample {
        double processor = -1;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Sample> first(programs_.size());
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        programs_[i]->waitUntilAge(from);
        first[i] = {programs_[i]->processorSeconds(), std::chrono::steady_clock::now()};
    }
    std::vector<Share> shares(programs_.size());
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        programs_[i]->waitUntilAge(to);
        const double processor = programs_[i]->processorSeconds();
        shares[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first[i].at).count();
        if (processor >= 0 && first[i].processor >= 0)
            shares[i].processorSeconds = processor - first[i].processor;
    }
    return shares;
}

} // namespace tevrok::testing
