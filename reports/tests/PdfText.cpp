/*
 * Runs poppler's command line tools on a PDF and turns their output into text, a page count or
 * word boxes. Run starts the tool and returns its output, or an empty string if it failed. The
 * callers need no error path of their own: empty output becomes empty text, -1 pages or an empty
 * layout.
 */
#include "reports/tests/PdfText.h"

#include <QProcess>
#include <QRegularExpression>

namespace corvane::testing {

namespace {

// Covers a program that cannot start, one that runs longer than 60 seconds, a crash and a nonzero
// exit code. The arguments go over as a list without a shell, so file names with blanks need no
// quoting.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

QString Squeezed(const QString& line) { return line.simplified(); }

QString PdfText(const QString& pdfFile) {
    const QString text =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    // Splits into pages and lines before squeezing, because simplified() counts form feeds and
    // newlines as blanks too and would run everything together.
    QStringList pages = text.split(QLatin1Char('\f'));
    for (QString& page : pages) {
        QStringList lines = page.split(QLatin1Char('\n'));
        for (QString& line : lines) line = Squeezed(line);
        page = lines.join(QLatin1Char('\n'));
    }
    return pages.join(QLatin1Char('\f'));
}

int PdfPageCount(const QString& pdfFile) {
    const QString info = Run(QStringLiteral("pdfinfo"), {pdfFile});
    // The multiline option lets ^ match at the line that starts with "Pages:", which is not the
    // first line of the output.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

PdfLayout PdfWords(const QString& pdfFile) {
    const QString html =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")});
    PdfLayout layout;
    const QRegularExpression page(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
                       "yMax=\"[0-9.]+\">([^<]*)</word>"));
    // Relies on each page and word tag standing on a line of its own. A word belongs to the page
    // tag read last, so its index is the number of pages so far minus one.
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        if (const auto m = page.match(line); m.hasMatch()) {
            layout.pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble()});
        } else if (const auto w = word.match(line); w.hasMatch() && !layout.pages.empty()) {
            QString text = w.captured(3);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            layout.words.push_back({static_cast<int>(layout.pages.size()) - 1,
                                    w.captured(1).toDouble(), w.captured(2).toDouble(), text});
        }
    }
    return layout;
}

}  // namespace corvane::testing
