/*
 * Wraps a window around CalculatorEngine, which holds the number, the memory list and the trace.
 * Button clicks, most keys and completed drags run an engine operation through Do, and Refresh
 * then copies the engine's state back into the widgets. Row changes in the lists go straight to
 * the engine, and Refresh blocks the lists' signals so its own updates don't return that way.
 * Positions are given in twips at a design size and scaled with the window, while the memory
 * list's height also depends on the trace. Drags are made by hand in eventFilter with an override
 * cursor.
 */
#include "accessories/ui/Calculator.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "accessories/ui/HelpLauncher.h"
#include "platform/AppTitle.h"
#include "widgets/DesktopKit.h"
#include "widgets/Pictures.h"
#include "widgets/QtPrompt.h"
#include "widgets/ResizeScaler.h"
#include "widgets/UiFonts.h"

namespace corvane {

namespace {

// Client area at the design size, in twips.
constexpr int kDesignWidth = 5295;
// Both sizes also divide the client's size in ApplyMemoryListHeight, so changing them alters the
// scale as well as the opening size.
constexpr int kDesignHeight = 3390;

// The display's text keeps this far from its border (pixels): a margin all round and an indent
// on the right, where the text is aligned.
constexpr int kReadoutMargin = 2;
constexpr int kReadoutIndent = 2;

// The memory list's place; its height depends on whether the trace list is shown below it.
constexpr int kList1Left = 3240;
constexpr int kList1Top = 240;
constexpr int kList1Width = 1935;
constexpr int kList1DesignHeight = 1980;
// From the top at 240 this ends at 1050, which leaves 30 twips before the trace list at 1080.
constexpr int kList1HeightWithTrace = 810;
// Ends at 2240, inside the trace list's place, so it must not stay in force while the trace is
// shown.
constexpr int kList1HeightWithoutTrace = 2000;

const QColor kMemoryListColour(224, 224, 224);

// Operator captions by their index in the control array Operator(i).
constexpr std::string_view kOperatorCaptions[] = {OpDivide, OpAdd, OpMultiply, OpSubtract,
                                                  OpEquals};

// The widest texts the engine can show as a result: every significant and exponent digit, each
// sign, in the result and the function form.
const char* const kWidestResults[] = {"-8.88888888888888E+308", " 8.88888888888888E-308",
                                      "-0.000888888888888888", " 0.000888888888888888"};

// The display's font at its point size, narrowed until every result fits width pixels.
QFont ReadoutFont(int width) {
    QFont font = UiFont(12, true);
    const auto fits = [&font, width] {
        const QFontMetrics metrics(font);
        for (const char* text : kWidestResults) {
            if (metrics.horizontalAdvance(QString::fromLatin1(text)) > width) return false;
        }
        return true;
    };
    // The font is tried as it is first, then at a stretch of 98, 96 and so on. 50 is the
    // narrowest, and it is returned even if a text is still too wide.
    for (int stretch = 98; !fits() && stretch >= 50; stretch -= 2) font.setStretch(stretch);
    return font;
}

QString StripAmpersand(const char* caption) {
    QString text = QString::fromLatin1(caption);
    text.remove(QLatin1Char('&'));
    return text;
}

template <typename W>
W* Place(W* w, const QString& name, QRect r) {
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

QPushButton* Button(QWidget* parent, const QString& name, const char* caption, QRect r,
                    const QFont& font) {
    auto* b = Place(new QPushButton(QString::fromLatin1(caption), parent), name, r);
    b->setFont(font);
    b->setAccessibleName(StripAmpersand(caption));
    b->setFocusPolicy(Qt::NoFocus);  // the window itself takes the keys (keyPressEvent)
    return b;
}

// The drag icons, drawn for 32 x 32 with the hot spot at the centre: the display's is a slip
// with a number on it, the memory list's a card of stored rows.
QCursor PaintDragIcon(bool display) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    if (display) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 9.5, 27, 13));
        QFont f = UiFont(7.5, true);
        p.setFont(f);
        p.drawText(QRectF(3, 9, 25, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("1.5"));
    } else {
        p.setBrush(kMemoryListColour);
        p.drawRect(QRectF(5.5, 3.5, 21, 25));
        p.setPen(QPen(QColor(0, 0, 128), 2));
        for (int i = 0; i < 4; ++i) {
            const double y = 9 + i * 5;
            p.drawLine(QPointF(9, y), QPointF(i == 0 ? 23 : 20 - i, y));
        }
        p.fillRect(QRectF(7, 6.5, 18, 5), QColor(0, 0, 128, 90));
    }
    p.end();
    return QCursor(pixmap, 16, 16);
}

}  // namespace

// The room left for digits: contentsRect() has already lost the frame, the margin comes off on
// both sides and the indent on one. With a border of 1, a label 180 pixels wide gives 180 - 2 - 4
// - 2 = 172. A negative indent means QLabel picks one itself, so it counts as 0.
int ReadoutTextWidth(const QLabel* readout) {
    return readout->contentsRect().width() - 2 * readout->margin() - std::max(0, readout->indent());
}

// A null prompt makes the window create and own a QtPrompt. prompt_ then refers to that object,
// and engine_ is given prompt_ and platform_, so the class must declare ownPrompt_, prompt_ and
// engine_ in this order, since members are built in declaration order.
Calculator::Calculator(Platform& platform, Prompt* prompt, QWidget* parent)
    : QMainWindow(parent),
      platform_(platform),
      ownPrompt_(prompt == nullptr ? std::make_unique<QtPrompt>(this) : nullptr),
      prompt_(prompt == nullptr ? *ownPrompt_ : *prompt),
      engine_(prompt_, platform_),
      list1DesignHeight_(kList1DesignHeight),
      displayDragIcon_(PaintDragIcon(true)),
      memoryDragIcon_(PaintDragIcon(false)) {
    setObjectName(QStringLiteral("Calculator"));
    setAccessibleName(QStringLiteral("Calculator"));
    // Closing deletes the window, so one that can be closed must be created with new, and pointers
    // to it need to notice its end, as the QPointer in ShowCalculator does.
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent != nullptr) setWindowFlags(windowFlags() | Qt::Window);
    setWindowTitle(QString::fromLatin1(AppTitle));
    setWindowIcon(QIcon(Pictures::Calculator()));
    setFont(DefaultUiFont());
    BuildControls();
    BuildMenus();
    Refresh();

    const QSize design(Twips(kDesignWidth), Twips(kDesignHeight));
    client_->resize(design);
    resize(design.width(), design.height() + menuBar()->sizeHint().height());
    // Installed after the memory list's own filter, so it scales first and the list's height
    // is then set for the trace state.
    scaler_ = new ResizeScaler(client_, design);
}

Calculator::~Calculator() {
    // The override cursor belongs to the whole application and would outlive a window destroyed in
    // the middle of a drag.
    if (dragging_) QApplication::restoreOverrideCursor();
}

QWidget* Calculator::Control(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

QCursor Calculator::DragIcon(int source) const {
    return source == DragFromDisplay ? displayDragIcon_ : memoryDragIcon_;
}

void Calculator::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    client_->installEventFilter(this);

    const QFont normal = DefaultUiFont();
    const QFont digits = UiFont(13.5, true);
    const QFont clear = UiFont(12, true);

    // The old display font was a symbol face whose digits look like any sans serif's.
    readout_ =
        Place(new QLabel(client_), QStringLiteral("Readout"), TwipsRect(300, 120, 2655, 375));
    // Read by its text, the number shown.
    readout_->setAccessibleDescription(QStringLiteral("Display"));
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout_->setFrameShape(QFrame::Box);
    readout_->setFrameShadow(QFrame::Plain);
    readout_->setLineWidth(1);
    readout_->setMargin(kReadoutMargin);
    readout_->setIndent(kReadoutIndent);
    // Comes after the frame, margin and indent are set, because ReadoutTextWidth reads them.
    readout_->setFont(ReadoutFont(ReadoutTextWidth(readout_)));
    readout_->setAutoFillBackground(true);
    {
        QPalette p = readout_->palette();
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::WindowText, Qt::black);
        readout_->setPalette(p);
    }
    readout_->installEventFilter(this);

    // Entry 0 is a filler, as the 0 key gets a wider place of its own. The others form a keypad
    // with 7, 8, 9 on top: 5 goes to left 720, top 1200, the middle.
    static const int kDigitTops[] = {0, 1680, 1680, 1680, 1200, 1200, 1200, 720, 720, 720};
    static const int kDigitLefts[] = {0, 240, 720, 1200, 240, 720, 1200, 240, 720, 1200};
    for (int d = 0; d <= 9; ++d) {
        const QRect r = d == 0 ? TwipsRect(240, 2280, 855, 375)
                               : TwipsRect(kDigitLefts[d], kDigitTops[d], 495, 495);
        const std::string caption = std::to_string(d);
        auto* b = Button(client_, QStringLiteral("number(%1)").arg(d), caption.c_str(), r, digits);
        // d is copied, since the click comes long after the loop; the inner lambda may refer to it
        // because Do runs it at once.
        connect(b, &QPushButton::clicked, this, [this, d] { Do([&] { engine_.Digit(d); }); });
    }
    connect(
        Button(client_, QStringLiteral("Decimal"), ".", TwipsRect(1320, 2280, 375, 360), normal),
        &QPushButton::clicked, this, [this] { Do([&] { engine_.DecimalPoint(); }); });
    connect(Button(client_, QStringLiteral("Cancel"), "C", TwipsRect(2040, 720, 495, 495), clear),
            &QPushButton::clicked, this, [this] { Do([&] { engine_.ClearAll(); }); });
    connect(
        Button(client_, QStringLiteral("CancelEntry"), "CE", TwipsRect(2520, 720, 495, 495), clear),
        &QPushButton::clicked, this, [this] { Do([&] { engine_.ClearEntry(); }); });

    // In the order of kOperatorCaptions. keyPressEvent clicks these buttons by index too, so a new
    // order must be made in all three places.
    const QRect operatorPlaces[] = {
        TwipsRect(2520, 1200, 495, 495), TwipsRect(2040, 1680, 495, 495),
        TwipsRect(2040, 1200, 495, 495), TwipsRect(2520, 1680, 495, 495),
        TwipsRect(1920, 2280, 615, 375)};
    for (int i = 0; i < 5; ++i) {
        const std::string_view caption = kOperatorCaptions[i];
        auto* b = Button(client_, QStringLiteral("Operator(%1)").arg(i),
                         std::string(caption).c_str(), operatorPlaces[i], normal);
        connect(b, &QPushButton::clicked, this,
                [this, caption] { Do([&] { engine_.Operator(caption); }); });
    }

    connect(
        Button(client_, QStringLiteral("past"), "&Paste", TwipsRect(120, 2880, 615, 375), normal),
        &QPushButton::clicked, this, &Calculator::PasteDisplay);
    connect(Button(client_, QStringLiteral("cop"), "&Copy", TwipsRect(720, 2880, 615, 375), normal),
            &QPushButton::clicked, this, &Calculator::CopyDisplay);
    connect(
        Button(client_, QStringLiteral("byby"), "&Exit", TwipsRect(2280, 2880, 735, 375), normal),
        &QPushButton::clicked, this, &QWidget::close);

    connect(Button(client_, QStringLiteral("Command5"), "&Delete", TwipsRect(3240, 0, 675, 195),
                   normal),
            &QPushButton::clicked, this, [this] { Do([&] { engine_.DeleteMemory(); }); });
    connect(
        Button(client_, QStringLiteral("Command1"), "&Trace", TwipsRect(4560, 0, 555, 195), normal),
        &QPushButton::clicked, this, [this] { Do([&] { engine_.ToggleTrace(); }); });

    list1_ = Place(new QListWidget(client_), QStringLiteral("List1"),
                   TwipsRect(kList1Left, kList1Top, kList1Width, kList1DesignHeight));
    list1_->setAccessibleName(QStringLiteral("Memory list"));
    list1_->setSelectionMode(QAbstractItemView::SingleSelection);
    list1_->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = list1_->palette();
        p.setColor(QPalette::Base, kMemoryListColour);
        // The list's own light ground keeps dark text whatever the palette's text is.
        p.setColor(QPalette::Text,
                   LegibleOn(kMemoryListColour, p.color(QPalette::Text), QColor(Qt::black)));
        list1_->setPalette(p);
    }
    // Mouse events of an item view arrive at its viewport, and indexAt in eventFilter expects
    // positions in the viewport's coordinates.
    list1_->viewport()->installEventFilter(this);
    connect(list1_, &QListWidget::currentRowChanged, this,
            [this](int row) { engine_.SelectMemory(row); });

    list2_ =
        Place(new QListWidget(client_), QStringLiteral("List2"), TwipsRect(3240, 1080, 1935, 1200));
    list2_->setAccessibleName(QStringLiteral("Trace list"));
    list2_->setSelectionMode(QAbstractItemView::SingleSelection);
    list2_->setFocusPolicy(Qt::NoFocus);
    connect(list2_, &QListWidget::currentRowChanged, this,
            [this](int row) { engine_.SelectTrace(row); });

    note_ = Button(client_, QStringLiteral("Command2"), "&Note", TwipsRect(3240, 2280, 495, 195),
                   normal);
    connect(note_, &QPushButton::clicked, this, [this] { Do([&] { engine_.AddNote(); }); });
    save_ = Button(client_, QStringLiteral("Command3"), "&Save", TwipsRect(4560, 2280, 615, 195),
                   normal);
    connect(save_, &QPushButton::clicked, this, &Calculator::SaveTrace);

    auto* frame =
        Place(new QGroupBox(client_), QStringLiteral("Frame1"), TwipsRect(3240, 2520, 1935, 735));
    frame->setAccessibleName(QStringLiteral("Functions"));
    const std::pair<const char*, const char*> functions[] = {
        {"Command10", "sq"}, {"Command7", "sqr"}, {"Command8", "abs"}, {"Command9", "int"}};
    for (int i = 0; i < 4; ++i) {
        // Places are relative to the frame. Each button is 495 wide at steps of 480, so neighbours
        // overlap by 15 twips, and the last ends at 1440 + 495 = 1935, the frame's width.
        auto* b = Button(frame, QString::fromLatin1(functions[i].first), functions[i].second,
                         TwipsRect(480 * i, 420, 495, 255), normal);
        connect(b, &QPushButton::clicked, this, [this, i] {
            Do([&] {
                switch (i) {
                    case 0:
                        engine_.Square();
                        break;
                    case 1:
                        engine_.SquareRoot();
                        break;
                    case 2:
                        engine_.AbsoluteValue();
                        break;
                    default:
                        engine_.IntegerPart();
                        break;
                }
            });
        });
    }

    label1_ = new QLabel(client_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->hide();
}

void Calculator::BuildMenus() {
    auto add = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menufile"));
    connect(add(file, "menuexit", "&Exit"), &QAction::triggered, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuhelp"));
    connect(add(help, "menuindex", "&Index"), &QAction::triggered, this,
            [this] { ShowHelp(platform_, prompt_, this, false); });
}

// Keys reach the window because its buttons and lists take no focus. Most are turned into a click
// on the matching button, so keyboard and mouse share one path into the engine; a key without a
// meaning here goes on to the base class.
void Calculator::keyPressEvent(QKeyEvent* event) {
    const auto click = [this](const char* name) {
        if (auto* b = qobject_cast<QPushButton*>(Control(name))) b->click();
    };
    // Shift and the keypad flag are ignored, since + and * may need Shift and the number pad sets
    // its own flag. Ctrl, Alt and the like leave the key to the base class.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const QString text = event->text();
    if (mods != Qt::NoModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // The typed character decides first; the key code serves when the text is not a single digit.
    // digitValue() also turns digits of other scripts into 0 to 9, and -1 stands for no digit.
    const int digit = text.size() == 1 && text[0].isDigit()  ? text[0].digitValue()
                      : key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0
                                                             : -1;
    if (digit >= 0 && digit <= 9) {
        const QString name = QStringLiteral("number(%1)").arg(digit);
        click(name.toLatin1().constData());
    } else if (text == QStringLiteral(".") || text == QStringLiteral(",")) {
        click("Decimal");
    } else if (text == QStringLiteral("/") || text == QString(QChar(0x00F7))) {
        click("Operator(0)");
    } else if (text == QStringLiteral("+")) {
        click("Operator(1)");
    } else if (text == QStringLiteral("*") || text == QStringLiteral("x") ||
               text == QStringLiteral("X") || text == QString(QChar(0x00D7))) {
        click("Operator(2)");
    } else if (text == QStringLiteral("-") || text == QString(QChar(0x2212))) {
        click("Operator(3)");
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || text == QStringLiteral("=")) {
        click("Operator(4)");
    } else if (key == Qt::Key_Backspace) {
        Do([&] { engine_.Backspace(); });
    } else if (key == Qt::Key_Escape) {
        // Escape clears work in progress first and closes the window only when the engine has
        // nothing left to clear.
        if (engine_.IsClear()) {
            close();
        } else {
            click("Cancel");
        }
    } else if (key == Qt::Key_Delete) {
        click("CancelEntry");
    } else {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

namespace {
// The folder of the last trace saved in this run of the program.
QString& LastTraceFolder() {
    // Static, because the window is deleted on closing and a later one is to start in the same
    // folder. Empty until a save succeeds.
    static QString folder;
    return folder;
}
}  // namespace

// A function set here replaces the file dialog: it gets the proposed path and returns the chosen
// one, or an empty string to cancel.
void Calculator::SetTraceFileAsker(std::function<QString(const QString&)> ask) {
    askTraceFile_ = std::move(ask);
}

// Turns the chosen host file into a DOS path for the engine to write. An empty trace, a cancelled
// choice or a folder on no drive ends it before that.
void Calculator::SaveTrace() {
    if (engine_.TraceList().empty()) return;
    QString folder = LastTraceFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    }
    const QString proposed = QDir(folder).filePath(QString::fromLatin1(
        CalculatorEngine::ProposedTraceFileName().data(),
        static_cast<qsizetype>(CalculatorEngine::ProposedTraceFileName().size())));
    QString chosen;
    if (askTraceFile_) {
        chosen = askTraceFile_(proposed);
    } else {
        // The trace is added to the end of an existing file, so there is nothing to confirm.
        chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save the trace"), proposed,
                                              QStringLiteral("Text files (*.txt);;All files (*)"),
                                              nullptr, QFileDialog::DontConfirmOverwrite);
    }
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    // Resolves symbolic links, so the drive is looked up by the folder's real place. Only the
    // folder is resolved, because the file may not exist yet and canonicalPath() is empty for what
    // does not exist; the absolute path then stands in.
    const QString canonicalFolder = file.absoluteDir().canonicalPath();
    const std::string dos = platform_.DosPathOf(
        (canonicalFolder.isEmpty() ? file.absolutePath() : canonicalFolder).toStdString() + "/" +
        file.fileName().toStdString());
    if (dos.empty()) {
        prompt_.Message({"The trace could not be written to " + chosen.toStdString() +
                             ": the folder is on no drive of this program.",
                         AppTitle, MessageIcon::Exclamation});
        return;
    }
    if (engine_.SaveTraceTo(dos)) {
        // Remembered only after a successful write, so a failed attempt doesn't change the next
        // proposal.
        LastTraceFolder() = file.absolutePath();
        // Where it really went: a new file takes the name the DOS view gives it.
        QString where = file.absoluteFilePath();
        // The trace is already written here, so a failing lookup only means that the chosen path
        // is reported instead.
        try {
            where = QString::fromStdString(platform_.HostPathOf(dos));
        } catch (const PlatformError&) {
        }
        Q_EMIT TraceSaved(where);
    }
    Refresh();
}

// Pairs an engine operation with the Refresh that shows its result; a handler that called the
// engine alone would leave the old number on the display.
template <typename F>
void Calculator::Do(F&& operation) {
    operation();
    Refresh();
}

void Calculator::Refresh() {
    readout_->setText(QString::fromStdString(engine_.Display()));

    const auto fill = [](QListWidget* list, const std::vector<std::string>& entries, int selected) {
        // Clearing and filling the list changes its current row. Unblocked, that would reach
        // SelectMemory or SelectTrace and overwrite the selection being shown.
        const QSignalBlocker block(list);
        bool same = list->count() == static_cast<int>(entries.size());
        for (int i = 0; same && i < list->count(); ++i) {
            same = list->item(i)->text() == QString::fromStdString(entries[i]);
        }
        if (!same) {
            list->clear();
            for (const std::string& e : entries) list->addItem(QString::fromStdString(e));
        }
        if (selected != list->currentRow()) list->setCurrentRow(selected);
        // selected must be -1 or a row of entries, because item() gives null for others. The row
        // is selected explicitly, since in Qt a row can be current without being selected.
        if (selected >= 0) {
            list->item(selected)->setSelected(true);
            list->scrollToItem(list->item(selected));
        }
    };
    fill(list1_, engine_.MemoryList(), engine_.MemorySelection());
    fill(list2_, engine_.TraceList(), engine_.TraceSelection());

    const bool traceOn = engine_.TraceOn();
    list2_->setVisible(traceOn);
    note_->setVisible(traceOn);
    save_->setVisible(traceOn);
    if (traceOn != traceShown_) {
        traceShown_ = traceOn;
        list1DesignHeight_ = traceOn ? kList1HeightWithTrace : kList1HeightWithoutTrace;
        ApplyMemoryListHeight();
    }
}

void Calculator::ApplyMemoryListHeight() {
    // Placed as the resizing component would place it, from its design rectangle.
    const QRect d = TwipsRect(kList1Left, kList1Top, kList1Width, list1DesignHeight_);
    const double sx = static_cast<double>(client_->width()) / Twips(kDesignWidth);
    const double sy = static_cast<double>(client_->height()) / Twips(kDesignHeight);
    const int left = static_cast<int>(std::lround(d.x() * sx));
    const int top = static_cast<int>(std::lround(d.y() * sy));
    // The right edge is rounded, not the width, so neighbours keep meeting. At scale 1.5 a
    // rectangle from 11 with width 5 goes from 17 to 24, 7 wide; rounding the width to 8 would run
    // one pixel past a neighbour starting at 24.
    const int right = static_cast<int>(std::lround((d.x() + d.width()) * sx));
    const int bottom = static_cast<int>(std::lround((d.y() + d.height()) * sy));
    list1_->setGeometry(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

void Calculator::StartDrag(int source) {
    if (source == DragFromMemory) {
        engine_.StartDragFromMemory();
    } else {
        engine_.StartDragFromDisplay();
    }
    label1_->setText(QString::fromStdString(engine_.DraggedText()));
    // dragging_ records that an override cursor is on the application's stack; EndDrag or the
    // destructor has to take it off again.
    dragging_ = true;
    QApplication::setOverrideCursor(DragIcon(source));
}

void Calculator::EndDrag(QPoint globalPos) {
    // The drag is closed before the drop is looked at, so a release outside any target leaves no
    // cursor or state behind.
    dragging_ = false;
    dragButton_ = Qt::NoButton;
    QApplication::restoreOverrideCursor();
    const QPoint local = client_->mapFromGlobal(globalPos);
    if (!client_->rect().contains(local)) return;
    // childAt() gives the innermost widget, which for the memory list is its viewport, so the
    // parents are climbed until a target or client_ is met. Anywhere else the drop does nothing.
    for (QWidget* w = client_->childAt(local); w != nullptr && w != client_;
         w = w->parentWidget()) {
        if (w == readout_) {
            Do([&] { engine_.DropOnDisplay(); });
            return;
        }
        if (w == list1_) {
            Do([&] { engine_.DropOnMemory(); });
            return;
        }
    }
}

// Watches client_ for resizing, and the display and the memory list's viewport for drags.
// Returning true keeps an event from the widget, so the list doesn't react to the pointer by
// itself during a drag.
bool Calculator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_) {
        if (event->type() == QEvent::Resize) ApplyMemoryListHeight();
        return QMainWindow::eventFilter(watched, event);
    }
    const bool onDisplay = watched == readout_;
    const bool onMemory = watched == list1_->viewport();
    if (!onDisplay && !onMemory) return QMainWindow::eventFilter(watched, event);

    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // The second press of a quick pair arrives as a double click, so it has to start a drag
        // too.
        case QEvent::MouseButtonDblClick: {
            // Another button pressed during a drag is swallowed; a second StartDrag would stack
            // another cursor.
            if (dragging_) return true;
            auto* me = static_cast<QMouseEvent*>(event);
            if (onMemory) {
                // The entry under the pointer is the one the user means to drag.
                const int row = list1_->indexAt(me->position().toPoint()).row();
                // row is -1 below the last entry, and the engine's selection then stays as it is.
                if (row >= 0) engine_.SelectMemory(row);
                Refresh();
            }
            dragButton_ = me->button();
            StartDrag(onMemory ? DragFromMemory : DragFromDisplay);
            return true;
        }
        case QEvent::MouseMove:
            return dragging_;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Left pressed, then right pressed and released: the right release is swallowed and
            // the drag goes on until left is released.
            if (!dragging_ || me->button() != dragButton_) return dragging_;
            // Qt sends the release to the widget where the press began, so the global position is
            // needed to find what lies under the pointer.
            EndDrag(me->globalPosition().toPoint());
            return true;
        }
        default:
            return QMainWindow::eventFilter(watched, event);
    }
}

void Calculator::CopyDisplay() {
    if (const auto text = engine_.CopyText()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    }
}

void Calculator::PasteDisplay() {
    const QString text = QGuiApplication::clipboard()->text();
    Do([&] { engine_.Paste(text.toStdString()); });
}

Calculator* ShowCalculator(Platform& platform, QWidget* owner) {
    static QPointer<Calculator> open;
    // The QPointer turns null when the closed window deletes itself, so the next call builds a new
    // one. While a window is open, platform and owner are ignored and it is brought to the front.
    if (open == nullptr) {
        open = new Calculator(platform, nullptr, owner);
        open->show();
    }
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace corvane
