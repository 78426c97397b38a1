#include "reports/tests/PdfText.h"

#include <QProcess>
#include <QRegularExpression>

namespace corvane::testing {

namespace {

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
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace corvane::testing
