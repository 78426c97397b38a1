// The result list's row menu (a right click without movement, or the keyboard's menu key) and
// File, Export List: what they show comes from the core; the desktop opens folders and keeps
// the clipboard.

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <algorithm>
#include <exception>

#include "app/core/ListExport.h"
#include "app/core/RowProperties.h"
#include "app/ui/MainWindow.h"
#include "platform/AppTitle.h"

namespace corvane {

namespace {

// The ampersand marks the letter that picks an item from the keyboard. ArchiveCaption ends in an
// ellipsis that Latin-1 lacks, so the captions must be read with QString::fromUtf8.
constexpr const char* OpenFolderCaption = "&Open containing folder";
constexpr const char* CopyPathCaption = "Copy &path";
constexpr const char* CopyHostPathCaption = "Copy &host path";
constexpr const char* DeleteCaption = "&Delete";
constexpr const char* ArchiveCaption = "&Archive\u2026";
constexpr const char* PropertiesCaption = "P&roperties";
constexpr const char* NoHostPathPrefix = "The host path of ";
constexpr const char* NoHostPathSuffix = " cannot be told:";
constexpr const char* FolderNotOpenedPrefix = "The folder could not be opened: ";
constexpr const char* ExportTitle = "Export List";
constexpr const char* ExportDefaultName = "corvane-list.csv";
constexpr const char* ExportedPrefix = "Exported ";
constexpr const char* ExportedJoin = " files to ";

}  // namespace

// Once set, ask takes the place of the save dialog in ExportList; an answer of nullopt or an empty
// name ends the export without a message.
void MainWindow::SetExportFileAsker(std::function<std::optional<QString>()> ask) {
    askExportFile_ = std::move(ask);
}

// Once set, open is called in place of QDesktopServices::openUrl; when it returns false,
// OpenContainingFolder shows its failure message.
void MainWindow::SetUrlOpener(std::function<bool(const QUrl&)> open) { openUrl_ = std::move(open); }

// Gives the index of every row from the top down, whatever is selected, so an export covers the
// whole list: three rows give 0, 1, 2.
std::vector<int> MainWindow::RowsInOrderShown() const {
    std::vector<int> rows;
    for (int r = 0; r < rows_.RowCount(); ++r) rows.push_back(r);
    return rows;
}

void MainWindow::OpenRowMenu(const QPoint& globalPos) {
    // SearchCommand lets events run while it rebuilds table_, so a click can arrive here in the
    // middle of a search.
    if (searching_ || listActions_ == nullptr) return;
    const std::vector<int> selected = SelectedRows();
    // The items are enabled or disabled together: with three rows selected, one that has no path
    // disables them all, and so does an empty selection.
    bool actionable = !selected.empty();
    for (int row : selected) actionable = actionable && listActions_->PathOfRow(row).has_value();
    // The menu is built at its first opening and kept, with this window as its owner; later
    // openings only set the enabled state again.
    if (rowMenu_ == nullptr) {
        rowMenu_ = new QMenu(this);
        rowMenu_->setObjectName(QStringLiteral("mnuRow"));
        rowMenu_->setAccessibleName(QStringLiteral("Row menu"));
        auto add = [this](const char* name, const char* caption, auto slot) {
            QAction* a = rowMenu_->addAction(QString::fromUtf8(caption));
            a->setObjectName(QString::fromLatin1(name));
            connect(a, &QAction::triggered, this, slot);
            return a;
        };
        add("mnuRowOpenFolder", OpenFolderCaption, [this] { OpenContainingFolder(); });
        rowMenu_->addSeparator();
        add("mnuRowCopyPath", CopyPathCaption, [this] { CopyPaths(false); });
        add("mnuRowCopyHostPath", CopyHostPathCaption, [this] { CopyPaths(true); });
        rowMenu_->addSeparator();
        add("mnuRowDelete", DeleteCaption, [this] { DeleteSelectedFile(); });
        add("mnuRowArchive", ArchiveCaption, [this] { ArchiveSelectedFile(); });
        rowMenu_->addSeparator();
        add("mnuRowProperties", PropertiesCaption, [this] { ShowProperties(); });
    }
    // A row of an earlier search (its table is gone) offers nothing to act on.
    for (QAction* a : rowMenu_->actions()) a->setEnabled(actionable);
    // popup() returns at once, so an item runs later from the event loop. That is why each handler
    // reads the selection afresh instead of using the one gathered here.
    rowMenu_->popup(globalPos);
}

void MainWindow::OpenRowMenuFromKeyboard() {
    // The menu key or Shift+F10: the selection's menu, below the start of the current row.
    if (SelectedRows().empty()) return;
    const QModelIndex current = files_->currentIndex();
    // Rows can be selected without a valid current index. The empty rectangle then has left 0,
    // height 0 and bottom -1, which puts the menu at the top left corner of the list.
    const QRect r = current.isValid() ? files_->visualRect(current) : QRect();
    OpenRowMenu(files_->viewport()->mapToGlobal(QPoint(r.left() + r.height(), r.bottom())));
}

namespace {

// The row the single-file items act on: the current row when it is selected (the one the
// right button went down on), else the first selected.
int FocusRow(const std::vector<int>& selected, int current) {
    // With rows 2, 5 and 7 selected, a current row of 5 gives 5, while 9, or -1 for no current
    // row, gives 2. An empty selection gives -1.
    if (std::find(selected.begin(), selected.end(), current) != selected.end()) return current;
    return selected.empty() ? -1 : selected.front();
}

}  // namespace

// Copies all the selected paths or none: the clipboard is written only after the loop, so a row
// without a path or a failed host path leaves its earlier contents in place.
void MainWindow::CopyPaths(bool host) {
    if (listActions_ == nullptr) return;
    QStringList lines;
    for (int row : SelectedRows()) {
        const std::optional<std::string> path = listActions_->PathOfRow(row);
        if (!path) return;
        if (!host) {
            lines << QString::fromStdString(*path);
            continue;
        }
        try {
            // The host path is decoded as a file name in the system's encoding, unlike the listed
            // path above, which is taken as UTF-8.
            lines << QFile::decodeName(platform_.HostPathOf(*path).c_str());
        } catch (const std::exception& e) {
            prompt_.Message({NoHostPathPrefix + *path + NoHostPathSuffix + "\r" + e.what(),
                             AppTitle, MessageIcon::Exclamation});
            return;
        }
    }
    if (lines.isEmpty()) return;
    // Paths are parted by a line feed with none after the last, so a single path can be pasted as
    // it is.
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void MainWindow::OpenContainingFolder() {
    if (listActions_ == nullptr) return;
    const int row = FocusRow(SelectedRows(), files_->currentIndex().row());
    if (!listActions_->PathOfRow(row)) return;
    // RowValue gives the file's position in table_, which is not its row number in the list; the
    // row must have passed the check above before that position is used.
    const std::string dir = table_.AtDisplay(rows_.RowValue(row)).Path;
    std::string hostDir;
    try {
        hostDir = platform_.HostPathOf(dir);
    } catch (const std::exception& e) {
        // Without a host path there is nothing to hand to the desktop, so the reason is shown and
        // the opening is not tried.
        prompt_.Message(
            {FolderNotOpenedPrefix + dir + "\r" + e.what(), AppTitle, MessageIcon::Exclamation});
        return;
    }
    // The desktop's own way: its portal inside a sandbox, else xdg-open and the file manager.
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(hostDir.c_str()));
    const bool opened = openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        prompt_.Message({FolderNotOpenedPrefix + dir, AppTitle, MessageIcon::Exclamation});
    }
}

void MainWindow::ShowProperties() {
    if (listActions_ == nullptr) return;
    const int row = FocusRow(SelectedRows(), files_->currentIndex().row());
    if (!listActions_->PathOfRow(row)) return;
    // Uses the same single row as OpenContainingFolder, even when several are selected.
    prompt_.Message({RowPropertiesText(table_, rows_.RowValue(row), platform_), AppTitle,
                     MessageIcon::Information});
}

void MainWindow::ExportList() {
    std::optional<QString> file;
    if (askExportFile_) {
        file = askExportFile_();
    } else {
        // The desktop's own save dialog where it has one (a portal); an existing file is asked
        // about below, as every replace is.
        QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The documents folder may be unset or not exist on disk; the dialog then starts in the
        // home directory.
        if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
        QFileDialog dialog(this, QString::fromUtf8(ExportTitle), start);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilters(
            {QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
        // Added when the name is typed without an extension: "list" becomes "list.csv".
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        dialog.selectFile(QString::fromUtf8(ExportDefaultName));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            file = dialog.selectedFiles().front();
        }
    }
    // Covers a cancelled dialog as well as an asker that gave no name; nothing has been read or
    // written yet.
    if (!file || file->isEmpty()) return;
    // The rows are gathered only after the dialog has closed, because events run while it is open
    // and the list may change meanwhile.
    const std::vector<ExportRow> rows = ExportRows(rows_, RowsInOrderShown(), table_, platform_);
    const std::string target = QFile::encodeName(*file).toStdString();
    // The status line changes only when the export reports success, for example to "Exported 12
    // files to " and the chosen name; otherwise it keeps its earlier text.
    if (ExportToFile(target, ListCsv(rows), prompt_)) {
        info_->setText(QString::fromUtf8(ExportedPrefix) + QString::number(rows.size()) +
                       QString::fromUtf8(ExportedJoin) + *file);
    }
}

}  // namespace corvane
