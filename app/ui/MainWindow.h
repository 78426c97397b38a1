#pragma once

// The main window frmMain: the options, the search command, the status line, the result list
// with its drop targets, the buttons and the menus. It forwards every action to the core.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/WaitWindow.h"
#include "fileops/ListActions.h"
#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/FileTable.h"
#include "search/ResultList.h"
#include "widgets/DriveDirLists.h"
#include "widgets/ListColumns.h"

namespace corvane {

class AppSettings;
class FittedColumns;
class ListActions;
class OperationLogs;
class PrinterService;
class ResizeScaler;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Platform& platform, Prompt& prompt);
    ~MainWindow() override;

    // The start-up sequence: start-up checks and settings (may end the process), caption,
    // option from the settings, both logs, random seed, centring, columns, shown.
    void Load();

    // --- Commands (each is what a button, a menu item or a drop does) ------------------------
    void SearchCommand();
    void TemplateModeClicked();
    void TemplateFocusLost();
    void DriveChanged(const std::string& drive);
    void StartTaskBarProgram();
    void ToggleDontConfirm();
    void DeleteSelectedFile();
    void ArchiveSelectedFile();
    void ExportList();
    void InitializeDeletionLog();
    void InitializeArchiveLog();
    void PrintSetup();
    void PrintReport();
    void ShowAnalysis();
    void ShowCalculator();
    void ShowCalendar();
    void ShowHelpIndex();
    // File, Go to Folder: asks for a DOS or host path and shows it in the directory list.
    void GoToFolderCommand();
    // Shows the folder text names (DOS or host path); an unknown one is told, nothing changes.
    // True when the list shows it.
    bool GoToFolderText(const std::string& text);
    // Restored, raised and made active, as a second start asks.
    void BringToFront();
    // Sorts the rows by the column (0-based) whose heading was clicked; the same column again
    // reverses the order.
    void SortByColumn(int column);

    // --- State the other windows and the tests read -------------------------------------------
    QWidget* Control(const char* name) const;
    RowListModel& Rows() { return rows_; }
    FileTable& Table() { return table_; }
    ExtensionStats& Stats() { return stats_; }
    int SelectedRow() const;
    // Every selected row, in list order.
    std::vector<int> SelectedRows() const;
    // Selects row alone and makes it current; -1 (or no such row): nothing selected or current.
    void SelectRow(int row);
    std::string ChosenDirectory() const { return dir1_->Path(); }
    QString StatusText() const { return info_->text(); }
    bool SearchFailedFlag() const { return searchFailed_; }
    bool WaitWindowLoaded() const { return waitWindowLoaded_; }
    WaitWindow* Wait() const { return wait_; }
    AppSettings& Settings() { return *settings_; }
    OperationLogs& Logs() { return *logs_; }
    PrinterService& Printers() { return *printers_; }
    // The archive dialog; tests put a script in its place.
    void SetArchiveDestinationAsker(std::function<std::string(const std::string&)> ask);
    void SetArchiveChoiceAsker(ArchiveChoiceAsker ask);
    // The save-file dialog of Export List (a host path, nothing when cancelled) and the desktop's
    // opening of a folder; tests put scripts in their places.
    void SetExportFileAsker(std::function<std::optional<QString>()> ask);
    void SetUrlOpener(std::function<bool(const QUrl&)> open);
    // The menu of a row, while it is open (else null).
    QMenu* RowMenu() const { return rowMenu_; }
    const ColumnChars& Columns() const { return columnChars_; }
    FittedColumns* ListColumns() const { return columns_; }
    // The rows' count and total as the status line shows them when no hint is shown; empty
    // before the first search.
    QString SummaryText() const { return summary_; }
    // The drag in progress: none, or the list with the picture it shows.
    bool Dragging() const { return dragging_; }
    bool DragIconIsYes() const { return dragIconYes_; }

    // The file of our own that keeps the last folder searched and the options.
    std::string RememberedPath();

Q_SIGNALS:
    // A search has its details and starts making the list's rows (counting them and measuring
    // their columns before the list shows them).
    void ListFilling();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void SetStatusTexts();
    void ShowWaitStatus(const std::string& text);
    void ShutDown();
    void OpenLogs();
    void CloseLogs();
    QWidget* DropTargetAt(const QPoint& globalPos) const;
    void DragMovedTo(const QPoint& globalPos);
    void DropAt(const QPoint& globalPos);
    void EndDrag();
    void SetDragIcon(bool yes);
    bool DropAllowed() const;
    void ClearSelectionAfterAction(const SelectionOutcome& outcome);
    // The row menu (ListRowMenu.cpp).
    void OpenRowMenu(const QPoint& globalPos);
    void OpenRowMenuFromKeyboard();
    void CopyPaths(bool host);
    void OpenContainingFolder();
    void ShowProperties();
    // The rows in the order the list shows them.
    std::vector<int> RowsInOrderShown() const;
    // The desktop's side of the window (MainWindowDesktop.cpp).
    void BuildDesktopParts();
    void ApplyRemembered();
    void SaveRemembered();
    void ApplyPaletteColours();
    // The status line shows hint, or the rows' summary where the hint is empty.
    void ShowHint(const QString& hint);
    void RowsChanged();
    void ShowHeading();
    void ShowFullPathTip(QHelpEvent* event);
    void SearchProgress(std::int64_t found, const std::string& dir);
    void DetailProgress(std::int64_t done, std::int64_t total);

    Platform& platform_;
    Prompt& prompt_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<OperationLogs> logs_;
    std::unique_ptr<ListActions> listActions_;
    PrinterService* printers_ = nullptr;
    FileTable table_;
    ExtensionStats stats_;
    RowListModel rows_;
    RowListModel headingRows_;
    ColumnChars columnChars_{};
    ColumnSetup leastColumns_;
    bool searchFailed_ = false;
    bool searching_ = false;
    bool waitWindowLoaded_ = false;
    bool checkingTemplate_ = false;
    bool shutDown_ = false;
    QPointer<WaitWindow> wait_;
    ResizeScaler* scaler_ = nullptr;
    FittedColumns* columns_ = nullptr;
    QString summary_;
    // The column the rows are sorted by (-1: by name, as the search sorted them) and how.
    int sortColumn_ = -1;
    bool sortDescending_ = false;
    // When the wait window last showed progress.
    QElapsedTimer progressShown_;

    // Drag of the result list onto the drop pictures.
    bool dragging_ = false;
    bool dragIconYes_ = false;
    bool dragCursorSet_ = false;  // the drag's picture is on the override-cursor stack
    QWidget* dragOver_ = nullptr;
    // Where the right button went down: a release without movement opens the row menu.
    QPoint rightPressAt_;
    bool rightMoved_ = false;
    bool rightOnRow_ = false;
    QPointer<QMenu> rowMenu_;
    std::function<std::optional<QString>()> askExportFile_;
    std::function<bool(const QUrl&)> openUrl_;

    QWidget* client_ = nullptr;
    QFrame* frame_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* label1_ = nullptr;
    QListView* heading_ = nullptr;
    QListView* files_ = nullptr;
    QCheckBox* chkdll_ = nullptr;
    QCheckBox* chkdups_ = nullptr;
    QCheckBox* chkother_ = nullptr;
    QLineEdit* txtother_ = nullptr;
    DosDirList* dir1_ = nullptr;
    DosDriveList* drive1_ = nullptr;
    QCheckBox* chkrecurse_ = nullptr;
    QPushButton* cmdstart_ = nullptr;
    QLabel* image1_ = nullptr;
    QLabel* image2_ = nullptr;
    QLabel* imgtrash_ = nullptr;
    QLabel* imgcopy_ = nullptr;
    QPushButton* command3d2_ = nullptr;
    QPushButton* command3d1_ = nullptr;
    QPushButton* command3d3_ = nullptr;
    QPushButton* command1_ = nullptr;
    QListView* lstfastfiles_ = nullptr;
    QLabel* imgYesDrop_ = nullptr;
    QLabel* imgNoDrop_ = nullptr;
    QAction* notdelete_ = nullptr;
    std::map<QObject*, QString> statusTexts_;
};

}  // namespace corvane
