/*
 * Collects the outcomes a PrinterService signals into two lists, in the order they arrive, for
 * tests to check afterwards.
 */
#pragma once

// Records every outcome a PrinterService announces, printed or failed.

#include <QObject>
#include <vector>

#include "reports/ui/PrinterService.h"

namespace corvane::testing {

struct OutcomeRecorder {
    // Both handlers hold this recorder's address, so it must stay in place, uncopied, while the
    // service can still signal.
    explicit OutcomeRecorder(PrinterService& service) {
        QObject::connect(&service, &PrinterService::Printed, &service,
                         [this](const PrintOutcome& o) { printed.push_back(o); });
        QObject::connect(&service, &PrinterService::PrintFailed, &service,
                         [this](const PrintOutcome& o) { failed.push_back(o); });
    }
    std::vector<PrintOutcome> printed;
    std::vector<PrintOutcome> failed;
};

}  // namespace corvane::testing
