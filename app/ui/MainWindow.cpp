#include "app/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

#include "app/core/RowOrder.h"
#include "app/core/Settings.h"
#include "app/ui/WaitWindow.h"
#include "fileops/ListActions.h"
#include "fileops/OperationLogs.h"
#include "platform/AppTitle.h"
#include "search/SearchDrivers.h"
#include "widgets/Centring.h"
#include "widgets/DesktopKit.h"
#include "widgets/FittedColumns.h"
#include "widgets/Pictures.h"
#include "widgets/ResizeScaler.h"
#include "widgets/UiFonts.h"

namespace corvane {

namespace {

const char* const kNothingToDo = "Nothing to do !";
const char* const kDiskError = "Disk error";
const char* const kInvalidWildcard = "Invalid wildcard";
const char* const kNoTaskBar =
    "Can't find wynbar.EXE, optional program you may download from your BBS or Greyfen BBS!";
const char* const kTaskBarCommand = "wynbar.exe";
const char* const kSearching = "Searching";
const char* const kSortingAndProcessing = "Sorting & Processing ";
// The rows the list lays out per run of the events when it takes a search's rows.
constexpr int kLayoutBatchRows = 100'000;

// Client area at the design size, in twips.
constexpr int kDesignWidth = 9360;
constexpr int kDesignHeight = 5055;

const QColor kBlue(0, 0, 255);
const QColor kGrey(192, 192, 192);

void SetTextColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

template <typename W>
W* Place(W* w, const char* name, QRect r) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(r);
    return w;
}

QLabel* Picture(QWidget* parent, const char* name, const QPixmap& pixmap, QRect r,
                const char* accessible) {
    auto* l = Place(new QLabel(parent), name, r);
    l->setPixmap(pixmap);
    l->setScaledContents(true);
    l->setAccessibleName(QString::fromLatin1(accessible));
    return l;
}

}  // namespace

MainWindow::MainWindow(Platform& platform, Prompt& prompt)
    : platform_(platform),
      prompt_(prompt),
      settings_(std::make_unique<AppSettings>(platform, prompt)) {
    setObjectName(QStringLiteral("frmMain"));
    setFont(DefaultUiFont());
    BuildControls();
    BuildMenus();
    BuildDesktopParts();
    SetStatusTexts();
    // Made now and first shown by the first search, which centres it over this window.
    wait_ = new WaitWindow(this, &waitWindowLoaded_);
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::Control(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void MainWindow::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    client_->setMinimumSize(Twips(kDesignWidth) / 2, Twips(kDesignHeight) / 2);

    // The frame is larger than the client area and is cut off at its right and bottom edges.
    frame_ = Place(new QFrame(client_), "Frame3D1", TwipsRect(0, 300, 10155, 5295));
    frame_->setFrameShape(QFrame::Panel);
    frame_->setFrameShadow(QFrame::Raised);
    frame_->setLineWidth(2);
    frame_->setAccessibleName(QStringLiteral("Options"));

    info_ = Place(new ElidedLabel(client_), "info", TwipsRect(0, 0, 5595, 375));
    info_->setAutoFillBackground(true);
    info_->setFont(UiFont(9.75, true));
    {
        QPalette p = info_->palette();
        p.setColor(QPalette::Window, kGrey);
        p.setColor(QPalette::WindowText, QColor(192, 0, 0));
        info_->setPalette(p);
    }
    // No fixed accessible name: a screen reader reads the hint the line shows.
    info_->setAccessibleDescription(QStringLiteral("Status line"));
    info_->setIndent(4);
    label1_ = Place(new QLabel(client_), "Label1", TwipsRect(5520, 0, 4635, 375));
    label1_->setAutoFillBackground(true);
    label1_->setFont(UiFont(13.5, true));
    {
        QPalette p = label1_->palette();
        p.setColor(QPalette::Window, kGrey);
        label1_->setPalette(p);
    }
    label1_->setAccessibleName(QStringLiteral("Title strip"));
    // The strip overlaps the frame's upper edge and is drawn over it.
    info_->raise();
    label1_->raise();

    heading_ = Place(new QListView(frame_), "txtheading", TwipsRect(180, 300, 9015, 225));
    heading_->setModel(&headingRows_);
    heading_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    heading_->setSelectionMode(QAbstractItemView::NoSelection);
    heading_->setUniformItemSizes(true);
    heading_->setAccessibleName(QStringLiteral("Column headings"));
    // The heading only labels the list's columns: the keyboard never stops on it.
    heading_->setFocusPolicy(Qt::NoFocus);
    SetTextColour(heading_, kBlue);

    files_ = Place(new QListView(frame_), "lstfiles", TwipsRect(180, 780, 9075, 2175));
    files_->setModel(&rows_);
    // Shift and Ctrl pick many rows; the Delete key, the drag and the row menu act on them all.
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setUniformItemSizes(true);
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    files_->setAccessibleName(QStringLiteral("Result list"));
    SetTextColour(files_, kBlue);
    // The heading scrolls sideways with the list.
    ScrollWithList(heading_, files_);

    chkdll_ = Place(new QCheckBox(QStringLiteral("D&LLs"), frame_), "chkdll",
                    TwipsRect(360, 3300, 1695, 375));
    chkdups_ = Place(new QCheckBox(QStringLiteral("&Duplicate files only"), frame_), "chkdups",
                     TwipsRect(360, 3600, 1935, 375));
    chkother_ = Place(new QCheckBox(QStringLiteral("D&efine Template"), frame_), "chkother",
                      TwipsRect(360, 3900, 1875, 315));
    txtother_ = Place(new QLineEdit(QStringLiteral("*.*"), frame_), "txtother",
                      TwipsRect(300, 4260, 1815, 375));
    txtother_->setAccessibleName(QStringLiteral("Template"));
    txtother_->hide();
    for (QCheckBox* c : {chkdll_, chkdups_, chkother_}) SetTextColour(c, kBlue);

    dir1_ = Place(new DosDirList(platform_, frame_), "Dir1", TwipsRect(2400, 3060, 1935, 1155));
    drive1_ =
        Place(new DosDriveList(platform_, frame_), "Drive1", TwipsRect(2400, 4320, 1935, 315));
    drive1_->SetDrive(dir1_->Path());

    chkrecurse_ = Place(new QCheckBox(QStringLiteral("Sear&ch dirs"), frame_), "chkrecurse",
                        TwipsRect(4440, 3180, 1575, 315));
    chkrecurse_->setFont(UiFont(9.75, true));
    chkrecurse_->setChecked(true);
    SetTextColour(chkrecurse_, kBlue);

    cmdstart_ = Place(new QPushButton(QStringLiteral("&Search"), frame_), "cmdstart",
                      TwipsRect(4440, 3960, 1335, 615));
    cmdstart_->setFont(UiFont(9.75, true));
    SetTextColour(cmdstart_, kBlue);

    image1_ = Picture(frame_, "Image1", Pictures::Calculator(), TwipsRect(6240, 3120, 480, 480),
                      "Calculator");
    image2_ = Picture(frame_, "Image2", Pictures::Calendar(), TwipsRect(6960, 3120, 480, 480),
                      "Calendar");
    imgtrash_ =
        Picture(frame_, "imgtrash", Pictures::Trash(), TwipsRect(7920, 3060, 480, 480), "Trash");
    imgcopy_ = Picture(frame_, "imgcopy", Pictures::Floppy(), TwipsRect(8640, 3060, 480, 480),
                       "Archive disk");

    command3d2_ = Place(new QPushButton(QStringLiteral("P&rint"), frame_), "Command3D2",
                        TwipsRect(6240, 3960, 1335, 375));
    command3d1_ = Place(new QPushButton(QStringLiteral("&Analysis"), frame_), "Command3D1",
                        TwipsRect(6240, 4320, 1335, 375));
    command3d3_ = Place(new QPushButton(QStringLiteral("&Task bar"), frame_), "Command3D3",
                        TwipsRect(7800, 3960, 1455, 375));
    command1_ = Place(new QPushButton(QStringLiteral("&Quit"), frame_), "command1",
                      TwipsRect(7800, 4320, 1455, 375));
    for (QPushButton* b : {command3d2_, command3d1_, command3d3_, command1_}) {
        SetTextColour(b, kBlue);
        b->setAutoDefault(false);
    }
    cmdstart_->setAutoDefault(false);
    command3d2_->hide();
    command3d1_->hide();

    // The listing buffer of the search is a plain container of the core; the hidden list only
    // keeps its place in the window.
    lstfastfiles_ = Place(new QListView(frame_), "lstfastfiles", TwipsRect(8580, 4860, 1515, 225));
    lstfastfiles_->setFocusPolicy(Qt::NoFocus);
    lstfastfiles_->hide();

    // The two drag pictures lie below the visible client area and are never shown.
    imgYesDrop_ =
        Picture(client_, "imgYesDrop", Pictures::YesDrop(), QRect(0, 400, 32, 32), "Drop here");
    imgNoDrop_ =
        Picture(client_, "imgNoDrop", Pictures::NoDrop(), QRect(40, 400, 32, 32), "No drop here");
    imgYesDrop_->hide();
    imgNoDrop_->hide();

    // Labels, pictures and the frame never take the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{frame_, info_, label1_, image1_, image2_,
                                                      imgtrash_, imgcopy_}) {
        w->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* order[] = {files_,      chkdll_,     chkother_,  txtother_,   chkdups_,
                        chkrecurse_, drive1_,     dir1_,      command3d1_, cmdstart_,
                        command1_,   command3d2_, command3d3_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(cmdstart_, &QPushButton::clicked, this, &MainWindow::SearchCommand);
    connect(command1_, &QPushButton::clicked, this, &MainWindow::close);
    connect(command3d1_, &QPushButton::clicked, this, &MainWindow::ShowAnalysis);
    connect(command3d2_, &QPushButton::clicked, this, [this] {
        command3d2_->setEnabled(false);
        PrintReport();
        command3d2_->setEnabled(true);
    });
    connect(command3d3_, &QPushButton::clicked, this, &MainWindow::StartTaskBarProgram);
    // A toggle by the keyboard, a screen reader or the program itself is handled as a click.
    connect(chkother_, &QCheckBox::toggled, this, &MainWindow::TemplateModeClicked);
    connect(drive1_, &DosDriveList::DriveChanged, this, &MainWindow::DriveChanged);
    connect(dir1_, &DosDirList::PathChanged, this,
            [this](const std::string& p) { drive1_->SetDrive(p); });

    txtother_->installEventFilter(this);
    files_->installEventFilter(this);
    files_->viewport()->installEventFilter(this);
    image1_->installEventFilter(this);
    image2_->installEventFilter(this);
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    auto add = [](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    connect(add(file, "menuarc", "Ar&chive"), &QAction::triggered, this,
            &MainWindow::ArchiveSelectedFile);
    connect(add(file, "menudel", "De&lete"), &QAction::triggered, this,
            &MainWindow::DeleteSelectedFile);
    connect(add(file, "menusetup", "P&rint Setup"), &QAction::triggered, this,
            &MainWindow::PrintSetup);
    connect(add(file, "menuprint", "&Print"), &QAction::triggered, this, &MainWindow::PrintReport);
    QAction* exportList = file->addAction(QStringLiteral("E&xport List\u2026"));
    exportList->setObjectName(QStringLiteral("menuexport"));
    connect(exportList, &QAction::triggered, this, &MainWindow::ExportList);
    file->addSeparator()->setObjectName(QStringLiteral("dummy0"));
    connect(add(file, "mnuFileExit", "&Exit"), &QAction::triggered, this, &MainWindow::close);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("menuoptions"));
    notdelete_ = add(options, "notdelete", "&Don't confirm on delete");
    notdelete_->setCheckable(true);
    connect(notdelete_, &QAction::triggered, this, &MainWindow::ToggleDontConfirm);
    connect(add(options, "menuanl", "A&nalysis"), &QAction::triggered, this,
            &MainWindow::ShowAnalysis);
    connect(add(options, "menuini2", "Ini&tialize the deletion log"), &QAction::triggered, this,
            &MainWindow::InitializeDeletionLog);
    connect(add(options, "menuini1", "I&nitialize the archive log"), &QAction::triggered, this,
            &MainWindow::InitializeArchiveLog);
    connect(add(options, "menutask", "&Task bar"), &QAction::triggered, this,
            &MainWindow::StartTaskBarProgram);
    connect(add(options, "calc", "C&alculator"), &QAction::triggered, this,
            &MainWindow::ShowCalculator);
    connect(add(options, "cal", "Calen&dar"), &QAction::triggered, this, &MainWindow::ShowCalendar);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuhelp"));
    connect(add(help, "menuindex", "&Index"), &QAction::triggered, this,
            &MainWindow::ShowHelpIndex);
}

void MainWindow::SetStatusTexts() {
    const std::pair<QWidget*, const char*> texts[] = {
        {frame_, ""},
        {info_, ""},
        {label1_, ""},
        {heading_, ""},
        {files_, "Drag and drop to delete or archive."},
        {chkdll_, "Search only for DLL extensions"},
        {chkdups_, "find only duplicate files."},
        {chkother_, "Define a search template"},
        {txtother_, "Select a template for search"},
        {chkrecurse_, "Search Subdirs."},
        {dir1_, "Select the directory to search"},
        {cmdstart_, "Begin the next search"},
        {command3d1_, "View an Analysis of the report"},
        {command3d2_, "Print this report to the printer"},
        {command3d3_, "This is bonus program, try it."},
        {command1_, "Quit Corvane"},
        {imgtrash_, "Drag file here to delete."},
        {imgcopy_, "Drag file here to archive."},
    };
    for (const auto& [w, text] : texts) {
        statusTexts_[w] = QString::fromLatin1(text);
        w->setMouseTracking(true);
        w->installEventFilter(this);
        if (auto* view = qobject_cast<QAbstractScrollArea*>(w)) {
            statusTexts_[view->viewport()] = QString::fromLatin1(text);
            view->viewport()->setMouseTracking(true);
            view->viewport()->installEventFilter(this);
        }
    }
    client_->setMouseTracking(true);
}

void MainWindow::Load() {
    settings_->StartUp();
    setWindowTitle(QString::fromLatin1(AppTitle));
    setWindowIcon(Pictures::ComputerIcon());
    if (settings_->DontConfirmOnDelete()) notdelete_->setChecked(true);
    OpenLogs();
    ApplyRemembered();
    ApplyPaletteColours();
    platform_.SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    searchFailed_ = false;

    resize(Twips(kDesignWidth), Twips(kDesignHeight) + menuBar()->sizeHint().height());
    CentreForm(this);

    columnChars_ = {0,
                    static_cast<int>(std::string("ABCDEFGH.IJK").size()) + 1,
                    30,
                    static_cast<int>(std::string("1,234,567").size()) - 1,
                    static_cast<int>(std::string("01/01/94").size()),
                    static_cast<int>(std::string("00.000.00.00").size()),
                    static_cast<int>(std::string("00:00:00").size())};
    show();
    leastColumns_ = SetListColumns(columnChars_, files_, heading_);
    ShowHeading();
    scaler_ = new ResizeScaler(client_, QSize(Twips(kDesignWidth), Twips(kDesignHeight)));
    // The path gives up room so that every column stays in view.
    columns_ = new FittedColumns(leastColumns_, files_, heading_, 1);
    connect(columns_, &FittedColumns::HeadingClicked, this, &MainWindow::SortByColumn);
    connect(&rows_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::RowsChanged);
    activateWindow();
    files_->setFocus();
}

int MainWindow::SelectedRow() const {
    const QModelIndex i = files_->currentIndex();
    if (!i.isValid() || !files_->selectionModel()->isSelected(i)) return -1;
    return i.row();
}

std::vector<int> MainWindow::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : files_->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MainWindow::SelectRow(int row) {
    if (row < 0 || row >= rows_.RowCount()) {
        files_->clearSelection();
        files_->setCurrentIndex(QModelIndex());
        return;
    }
    files_->setCurrentIndex(rows_.index(row));
    files_->selectionModel()->select(rows_.index(row), QItemSelectionModel::ClearAndSelect);
}

void MainWindow::ShowWaitStatus(const std::string& text) {
    if (wait_ != nullptr) wait_->ShowWaitStatus(QString::fromStdString(text));
}

void MainWindow::SearchCommand() {
    searchFailed_ = false;
    stats_.ExtCount = 0;
    command3d1_->show();
    command3d2_->show();
    if (!chkdll_->isChecked() && !chkother_->isChecked()) {
        prompt_.Message({kNothingToDo, AppTitle});
        cmdstart_->setEnabled(true);
        return;
    }
    searching_ = true;
    // The folder searched and the options are there at the next start, even after a crash.
    SaveRemembered();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (wait_ != nullptr) wait_->ShowOver();
    cmdstart_->setEnabled(false);
    // Rows of an earlier search would point into the table that is being rebuilt.
    rows_.Clear();
    summary_.clear();
    sortColumn_ = -1;
    ShowHeading();
    if (columns_ != nullptr) columns_->Refit(rows_);
    table_.ClearFileTable();
    progressShown_.invalidate();
    std::string dir = dir1_->Path();
    for (char& c : dir) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();

    // The check boxes as they stand; the user may change them while the search lets events run.
    auto readOptions = [this](SearchOptions& o) {
        o.dll = chkdll_->isChecked();
        o.other = chkother_->isChecked();
        o.recurse = chkrecurse_->isChecked();
        o.dups = chkdups_->isChecked();
    };
    SearchOptions options;
    readOptions(options);
    options.templateText = txtother_->text().toStdString();
    SearchContext ctx{platform_,
                      prompt_,
                      table_,
                      searchFailed_,
                      std::move(options),
                      [this](const std::string& t) { ShowWaitStatus(t); },
                      [this] { return platform_.Random(); },
                      {},
                      readOptions};
    ctx.StopRequested = [this] { return wait_ != nullptr && wait_->StopAsked(); };
    ctx.WalkProgress = [this](TablePosition found, const std::string& at) {
        SearchProgress(found, at);
    };
    ctx.DetailProgress = [this](TablePosition done, TablePosition total) {
        DetailProgress(done, total);
    };
    ShowWaitStatus(kSearching);
    SearchDirTree(ctx, dir);
    // A stop ends the walk only: what it found is sorted, detailed and listed as usual.
    const bool stopped = wait_ != nullptr && wait_->StopAsked();
    const TablePosition found = table_.FoundFileCount();
    if (wait_ != nullptr) wait_->SetStopEnabled(false);
    RowsSummary summary;  // of the rows listed: none unless files were found
    if (table_.FoundFileCount() > 0 && !searchFailed_) {
        ShowWaitStatus(kSortingAndProcessing);
        ProcessFoundFiles(ctx);
        // The events keep running while the rows are counted and their columns measured, before
        // the list holds them: its view lays them out once, when they are all there, in batches.
        Q_EMIT ListFilling();
        const std::unique_ptr<EventPacer> pacer = MakeEventPacer(ctx);
        RowListModel filled;
        table_.FillFileList(filled, stats_, prompt_, pacer.get());
        // Each column as wide as its widest field, the path as wide as the view leaves.
        if (columns_ != nullptr) columns_->Refit(filled, pacer.get());
        summary = SummarizeRows(table_, filled, pacer.get());
        // Some 40 ns a row: a million in one go would keep the events waiting too long.
        TakeRowsInBatches(files_, rows_, filled, kLayoutBatchRows, *pacer);
        ShowWaitStatus("");
    }
    if (!searchFailed_) {
        summary_ = QString::fromStdString(corvane::SummaryText(summary));
        info_->setText(stopped ? QString::fromStdString(StoppedText(found)) : summary_);
    }
    if (wait_ != nullptr) wait_->hide();
    QGuiApplication::restoreOverrideCursor();
    searching_ = false;
    cmdstart_->setEnabled(true);
}

void MainWindow::TemplateModeClicked() {
    const bool on = chkother_->isChecked();
    txtother_->setVisible(on);
    txtother_->setEnabled(on);
    if (on) {
        txtother_->setFocus();
        chkdll_->setChecked(false);
        chkdll_->setEnabled(false);
    } else {
        chkdll_->setEnabled(true);
        txtother_->clear();
    }
}

void MainWindow::TemplateFocusLost() {
    if (checkingTemplate_ || shutDown_) return;
    checkingTemplate_ = true;
    if (txtother_->text().isEmpty()) {
        chkother_->setChecked(false);  // runs the template mode's handling
        cmdstart_->setFocus();
        txtother_->setEnabled(false);
    } else if (!TemplateIsValid(platform_, txtother_->text().toStdString())) {
        prompt_.Message({kInvalidWildcard, AppTitle});
        txtother_->setFocus();
    }
    checkingTemplate_ = false;
}

void MainWindow::DriveChanged(const std::string& drive) {
    const std::string previous = dir1_->Path();
    try {
        dir1_->SetDrive(drive);
    } catch (const PlatformError&) {
        prompt_.Message({kDiskError, AppTitle});
        try {
            dir1_->SetPath(previous);
        } catch (const PlatformError&) {
        }
        drive1_->SetDrive(previous.substr(0, 2));
    }
}

void MainWindow::StartTaskBarProgram() {
    // The companion program is told which directory the user is looking at.
    try {
        platform_.StartProgram(std::string(kTaskBarCommand) + " " + dir1_->Path());
    } catch (const PlatformError&) {
        prompt_.Message({kNoTaskBar, AppTitle});
    }
}

void MainWindow::ToggleDontConfirm() {
    // The action toggles its own check mark; the settings follow it.
    settings_->SetDontConfirmOnDelete(notdelete_->isChecked());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    ShutDown();
    event->accept();
    if (searching_) {
        // Closing during a search ends the program at once; the search must not resume.
        platform_.EndProcess();
    }
    QCoreApplication::quit();
}

void MainWindow::ShutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (waitWindowLoaded_ && wait_ != nullptr) delete wait_;
    SaveRemembered();
    settings_->SaveSettings(true);
    CloseLogs();
    // Every other window the program opened goes with it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible()) w->close();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove: {
            if (dragging_) {
                const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if ((at - rightPressAt_).manhattanLength() >= QApplication::startDragDistance()) {
                    rightMoved_ = true;
                }
                DragMovedTo(at);
                return false;
            }
            auto it = statusTexts_.find(watched);
            if (it == statusTexts_.end()) break;
            // A move that a control passed on to its container belongs to the control: the
            // container's text applies only where no control of its own is under the pointer.
            auto* self = static_cast<QWidget*>(watched);
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            for (QWidget* c = self->childAt(at); c != nullptr && c != self; c = c->parentWidget()) {
                if (statusTexts_.count(c) != 0) return false;
            }
            ShowHint(it->second);
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (watched == files_->viewport() && me->button() == Qt::RightButton) {
                // The right button selects the row under the pointer (a row of the selection
                // keeps the selection, which then goes as a whole) and drags the list.
                const QModelIndex i = files_->indexAt(me->position().toPoint());
                if (i.isValid() && !files_->selectionModel()->isSelected(i)) {
                    SelectRow(i.row());
                } else if (i.isValid()) {
                    files_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
                }
                rightPressAt_ = me->globalPosition().toPoint();
                rightMoved_ = false;
                rightOnRow_ = i.isValid();
                dragging_ = true;
                dragOver_ = nullptr;
                SetDragIcon(false);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (dragging_ && watched == files_->viewport()) {
                const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                // A click without movement on a row opens its menu; anything else drops.
                if (!rightMoved_ && rightOnRow_ &&
                    (at - rightPressAt_).manhattanLength() < QApplication::startDragDistance()) {
                    EndDrag();
                    OpenRowMenu(at);
                } else {
                    DropAt(at);
                }
                return true;
            }
            if ((watched == image1_ || watched == image2_) &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                if (watched == image1_) {
                    ShowCalculator();
                } else {
                    ShowCalendar();
                }
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (watched == files_ && ke->key() == Qt::Key_Delete &&
                (ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                    0 &&
                !SelectedRows().empty()) {
                DeleteSelectedFile();
                return true;
            }
            if (watched == files_ && ke->key() == Qt::Key_F10 &&
                ke->modifiers() == Qt::ShiftModifier) {
                OpenRowMenuFromKeyboard();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            if (watched == files_ || watched == files_->viewport()) {
                // The mouse's menu opens on the release of a click (above); the keyboard's (the
                // menu key, Shift+F10) opens on the selection, beside the current row.
                auto* ce = static_cast<QContextMenuEvent*>(event);
                if (ce->reason() != QContextMenuEvent::Mouse) OpenRowMenuFromKeyboard();
                return true;
            }
            break;
        case QEvent::ToolTip:
            if (watched == files_->viewport()) {
                ShowFullPathTip(static_cast<QHelpEvent*>(event));
                return true;
            }
            break;
        case QEvent::FocusIn:
            if (watched == txtother_) {
                // Selected at once, so typing replaces the whole template.
                QMetaObject::invokeMethod(txtother_, &QLineEdit::selectAll, Qt::QueuedConnection);
            }
            break;
        case QEvent::FocusOut:
            // Only the focus moving to another control of the window leaves the template; a
            // menu opening or another window becoming active does not.
            if (watched == txtother_) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                    reason != Qt::MenuBarFocusReason) {
                    TemplateFocusLost();
                }
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

QWidget* MainWindow::DropTargetAt(const QPoint& globalPos) const {
    for (QLabel* target : {imgtrash_, imgcopy_}) {
        if (target->isVisible() && target->rect().contains(target->mapFromGlobal(globalPos))) {
            return target;
        }
    }
    return nullptr;
}

void MainWindow::SetDragIcon(bool yes) {
    dragIconYes_ = yes;
    const QCursor c = yes ? Pictures::YesDropCursor() : Pictures::NoDropCursor();
    // The drag's picture goes over whatever pointer was set before (a search's hourglass) and
    // is the only one the drag changes or removes.
    if (dragCursorSet_) {
        QGuiApplication::changeOverrideCursor(c);
    } else {
        QGuiApplication::setOverrideCursor(c);
        dragCursorSet_ = true;
    }
}

void MainWindow::DragMovedTo(const QPoint& globalPos) {
    QWidget* over = DropTargetAt(globalPos);
    if (over == dragOver_) return;
    // Entering or leaving a drop target switches the icon, only while the list has rows.
    if (rows_.RowCount() > 0) SetDragIcon(over != nullptr);
    dragOver_ = over;
}

bool MainWindow::DropAllowed() const { return rows_.RowCount() > 0 && !SelectedRows().empty(); }

void MainWindow::EndDrag() {
    dragging_ = false;
    dragOver_ = nullptr;
    dragIconYes_ = false;
    if (dragCursorSet_) {
        dragCursorSet_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void MainWindow::DropAt(const QPoint& globalPos) {
    QWidget* target = DropTargetAt(globalPos);
    EndDrag();
    if (target == nullptr || !DropAllowed()) return;
    if (target == imgtrash_) {
        DeleteSelectedFile();
    } else {
        ArchiveSelectedFile();
    }
}

}  // namespace corvane
