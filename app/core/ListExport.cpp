/*
 * Turns the rows shown in the result list into CSV text and saves that text where the user asked.
 * Data moves one way: ExportRows checks each row against the file table and copies it into an
 * ExportRow, ListCsv formats those copies, and ExportToFile writes the finished string. The first
 * two steps neither ask the user nor write a file; questions and error messages come from the last
 * step alone.
 */
#include "app/core/ListExport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <exception>

#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* CsvHeader = "Name,DOS path,Host path,Size,Modified,Version";
constexpr const char* ReplaceQuestionSuffix = " already exists. Replace it ?";
constexpr const char* ExportFailedPrefix = "The list could not be exported to ";

std::string ValidUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .toUtf8()
        .toStdString();
}

// The text is quoted only when it holds a comma, a quote, CR or LF, and inner quotes are doubled:
// A,"B".DLL becomes "A,""B"".DLL".
std::string CsvField(const std::string& raw) {
    std::string text = ValidUtf8(raw);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::vector<ExportRow> ExportRows(const ResultList& list, const std::vector<int>& rowsInOrder,
                                  const FileTable& table, Platform& platform) {
    std::vector<ExportRow> rows;
    for (int row : rowsInOrder) {
        if (row < 0 || row >= list.RowCount()) continue;
        const int position = list.RowValue(row);
        // Positions count from 1, unlike rows, which count from 0.
        if (position < 1 || position > table.FoundFileCount()) continue;
        // A position still in range may name a different file after a new search, so the row's
        // text must also equal the line the table gives now.
        if (list.RowText(row) != table.DisplayLine(position)) continue;
        const FoundFile& file = table.AtDisplay(position);
        ExportRow out;
        out.name = file.Name;
        out.dosPath = table.FullPathOf(position);
        try {
            out.hostPath = platform.HostPathOf(out.dosPath);
        } catch (const std::exception&) {
            // Left empty: the DOS path alone cannot tell which host file it is.
        }
        out.size = file.Size;
        if (StampDateTime(file.Stamp)) {
            out.modified = file.Stamp;
            const auto blank = out.modified.find(' ');
            if (blank != std::string::npos) out.modified[blank] = 'T';
        }
        out.version = TrimRight(file.Version);
        rows.push_back(std::move(out));
    }
    return rows;
}

std::string ListCsv(const std::vector<ExportRow>& rows) {
    std::string csv = std::string(CsvHeader) + "\r\n";
    for (const ExportRow& r : rows) {
        csv += CsvField(r.name) + ',' + CsvField(r.dosPath) + ',' + CsvField(r.hostPath) + ',' +
               std::to_string(r.size) + ',' + CsvField(r.modified) + ',' + CsvField(r.version) +
               "\r\n";
    }
    return csv;
}

bool ExportToFile(const std::string& hostPath, const std::string& text, Prompt& prompt) {
    const QString path = QFile::decodeName(hostPath.c_str());
    const QFileInfo info(path);
    // exists() follows a link and gives false when its target is gone, so the link itself is
    // tested too and the user is asked about it as well.
    if (info.exists() || info.isSymLink()) {
        const MessageAnswer answer =
            prompt.Message({hostPath + ReplaceQuestionSuffix, AppTitle, MessageIcon::Question,
                            MessageButtons::YesNo, MessageAnswer::No});
        if (answer != MessageAnswer::Yes) return false;
    }
    QSaveFile file(path);
    const auto size = static_cast<qint64>(text.size());
    // The order matters: commit() is reached only after a complete write, and a short write counts
    // as a failure.
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), size) == size && file.commit()) {
        return true;
    }
    // A save not committed removes its temporary file; the target is as it was.
    prompt.Message({ExportFailedPrefix + hostPath + "\r" + file.errorString().toStdString(),
                    AppTitle, MessageIcon::Exclamation, MessageButtons::Ok, MessageAnswer::Ok});
    return false;
}

}  // namespace corvane
