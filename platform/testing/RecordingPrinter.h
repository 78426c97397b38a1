#pragma once

// A line printer for tests: keeps every page as a list of lines.

#include <string>
#include <vector>

#include "platform/LinePrinter.h"

namespace corvane::testing {

class RecordingPrinter : public LinePrinter {
public:
    std::vector<std::vector<std::string>> pages{{}};
    int documents = 0;

    void PrintLine(const std::string& text) override { pages.back().push_back(text); }
    void NewPage() override { pages.emplace_back(); }
    void EndDoc() override { ++documents; }
};

}  // namespace corvane::testing
