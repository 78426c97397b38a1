#pragma once

// Reading back a printed PDF with poppler's tools, as a user's viewer would show it.

#include <QString>
#include <vector>

namespace corvane::testing {

// The pages' text (pdftotext -layout), pages separated by form feeds, every line with its runs
// of blanks squeezed to one: the text extraction places words by their position and does not
// keep a line's blanks exactly.
QString PdfText(const QString& pdfFile);
// A line as PdfText gives it: runs of blanks squeezed to one, none at the ends.
QString Squeezed(const QString& line);
// The page count pdfinfo reports, -1 when it cannot read the file.
int PdfPageCount(const QString& pdfFile);

// Every word of every page with its box, as pdftotext -bbox places it (points).
struct PdfWord {
    int page;  // 0 for the first
    double xMin, xMax;
    QString text;
};
struct PdfPageSize {
    double width, height;
};
struct PdfLayout {
    std::vector<PdfPageSize> pages;
    std::vector<PdfWord> words;
};
PdfLayout PdfWords(const QString& pdfFile);

}  // namespace corvane::testing
