#pragma once

// A printer seen as lines and pages. Reports are written against it; the windows draw on a
// QPrinter, tests record the pages.

#include <string>

namespace corvane {

class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    virtual void PrintLine(const std::string& text) = 0;
    virtual void NewPage() = 0;
    // Ends the document and sends it to the printer.
    virtual void EndDoc() = 0;
};

}  // namespace corvane
