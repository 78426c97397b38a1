#pragma once

// The calculator window: on-screen keys, the display, the memory list with drags to and from
// the display, the trace list with notes and saving, and the clipboard buttons. Every event goes
// to CalculatorEngine; the window shows the engine's state afterwards.

#include <QCursor>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "accessories/CalculatorEngine.h"
#include "platform/Platform.h"
#include "platform/Prompt.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class ResizeScaler;

class Calculator : public QMainWindow {
    Q_OBJECT
public:
    // Without a prompt the window talks to the user through Qt dialogs of its own. The window
    // deletes itself when closed.
    explicit Calculator(Platform& platform, Prompt* prompt = nullptr, QWidget* parent = nullptr);
    ~Calculator() override;

    CalculatorEngine& Engine() { return engine_; }
    // A control by its name ("Readout", "List1", "number(7)", "Operator(4)", "Command1", ...).
    QWidget* Control(const char* name) const;
    // The drag icon of the display (DragFromDisplay) or of the memory list (DragFromMemory).
    QCursor DragIcon(int source) const;
    // A drag is in progress (between a mouse press on the display or the memory list and the
    // release of that button).
    bool Dragging() const { return dragging_; }
    // "&Save" asks through the desktop's file dialog, proposing the trace file's name in the
    // folder of the last trace saved, else the user's documents; ask gets that proposed host
    // path and gives the chosen one ("" when cancelled). Tests put a script in its place.
    void SetTraceFileAsker(std::function<QString(const QString& proposed)> ask);

Q_SIGNALS:
    // The trace went to the file at hostPath.
    void TraceSaved(const QString& hostPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keyboard: digits, the point, + - * / (and the signs x, × and ÷), Enter or =,
    // Backspace, and Esc, which clears and, on a clear calculator, closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    // Runs one engine operation and shows the state it leaves.
    template <typename F>
    void Do(F&& operation);
    void Refresh();
    void ApplyMemoryListHeight();
    void StartDrag(int source);
    void EndDrag(QPoint globalPos);
    void CopyDisplay();
    void SaveTrace();
    void PasteDisplay();

    Platform& platform_;
    std::unique_ptr<Prompt> ownPrompt_;
    Prompt& prompt_;
    CalculatorEngine engine_;

    QWidget* client_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* label1_ = nullptr;
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    QPushButton* note_ = nullptr;
    QPushButton* save_ = nullptr;
    ResizeScaler* scaler_ = nullptr;

    bool traceShown_ = false;
    int list1DesignHeight_;
    bool dragging_ = false;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QCursor displayDragIcon_;
    QCursor memoryDragIcon_;
    std::function<QString(const QString&)> askTraceFile_;
};

// The width the display's text may take: inside its border, margin and indent.
int ReadoutTextWidth(const QLabel* readout);

// Options, Calculator and the calculator picture: opens the calculator, not modal, or brings the
// open one to the front. The window belongs to owner and ends with it.
Calculator* ShowCalculator(Platform& platform, QWidget* owner);

}  // namespace corvane
