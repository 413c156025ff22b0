#pragma once

#include <QString>

namespace tevrok {

// The reporting settings of the settings row: where reports go, the utility's API key that goes
// with each one, and the company code that heads the platform numbers the register generates.
// Start-up reads them; the settings page edits them and saves them back; every report reads
// them when it is posted.
struct ReportingSettings {
    QString address;     // web
    QString apiKey;      // apikey
    QString companyCode; // gsid
};

} // namespace tevrok
