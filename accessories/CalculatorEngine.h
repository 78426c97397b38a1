#pragma once

// The calculator's logic without a window: the display text and the state machine that the keys,
// the memory list, the drags, the trace and the clipboard buttons drive. The window only forwards
// its events here and shows the state afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

// The leading-number reading (Val): the longest leading part of text (after leading blanks) that
// spells a number, 0 when there is none. A number too large for a double reads as +/-infinity.
double LeadingNumber(std::string_view text);
// The whole text (blanks around it allowed) read as a number; nothing when it is no number.
std::optional<double> NumberOf(std::string_view text);
// The general number conversion: at most 15 significant digits, no trailing point or zeros,
// exponent form ("1E+15") for very large and very small magnitudes.
std::string ResultForm(double value);
// ResultForm with one leading blank for zero and positive values, as the function keys show it.
std::string FunctionForm(double value);

// Values of CalcState.
inline constexpr std::string_view StateNone = "NONE";
inline constexpr std::string_view StateNums = "NUMS";
inline constexpr std::string_view StateOps = "OPS";
inline constexpr std::string_view StateNeg = "NEG";
inline constexpr std::string_view StateCleared = "CE";

// Operator captions.
inline constexpr std::string_view OpAdd = "+";
inline constexpr std::string_view OpSubtract = "-";
inline constexpr std::string_view OpMultiply = "X";
inline constexpr std::string_view OpDivide = "/";
inline constexpr std::string_view OpEquals = "=";

// Origins of a drag.
inline constexpr int DragFromMemory = 1;
inline constexpr int DragFromDisplay = 2;

// Accumulator and Operand hold either a text taken from the display or a computed number.
using CalcValue = std::variant<std::string, double>;

class CalculatorEngine {
public:
    // The prompt shows the division message, the note and file-name boxes and the beeps; the
    // platform gives the current directory and writes the trace file.
    CalculatorEngine(Prompt& prompt, Platform& platform);

    // --- Keys --------------------------------------------------------------------------------
    // A digit key, d in 0..9. In the middle of a number whose display has no point (after a
    // function key, a paste or a drop) the digit is refused with a beep.
    void Digit(int d);
    void DecimalPoint();
    // caption is one of "+", "-", "X", "/", "=".
    void Operator(std::string_view caption);
    void ClearAll();    // C
    void ClearEntry();  // CE
    // The Backspace key: takes back the last digit (or the point) of the number being typed;
    // the last one gone leaves the entry cleared, as CE does. Anything else is refused with a
    // beep.
    void Backspace();
    // Nothing typed and nothing held: what the window shows when it opens or after C.
    bool IsClear() const;
    // Function keys. A display they cannot work on (a square root of a negative number, a text
    // that is no number for "sqr" and "abs", a result too large for a double) is refused with a
    // beep and the display stays as it is.
    void Square();         // "sq"
    void SquareRoot();     // "sqr"
    void IntegerPart();    // "int"
    void AbsoluteValue();  // "abs"

    // --- Memory list and drags ----------------------------------------------------------------
    // Selects a memory entry; -1 (or any index outside the list) selects none.
    void SelectMemory(int index);
    void StartDragFromMemory();
    void StartDragFromDisplay();
    void DropOnDisplay();
    void DropOnMemory();
    // "&Delete": removes the selected entry, then selects the first entry if none is selected.
    void DeleteMemory();

    // --- Trace --------------------------------------------------------------------------------
    void ToggleTrace();
    void SelectTrace(int index);
    // "&Note": asks for a note and adds it (an empty entry when the box is cancelled).
    void AddNote();
    // "&Save": asks for a file name and appends every trace entry to it. A file that cannot be
    // written is reported in a message box; the trace stays as it is.
    void SaveTrace();
    // Appends every trace entry to the file at path (a DOS path), as SaveTrace does once it has
    // the name; a failure is reported the same way. True when the trace was written.
    bool SaveTraceTo(const std::string& path);
    // The name SaveTrace proposes.
    static std::string_view ProposedTraceFileName();

    // --- Clipboard ----------------------------------------------------------------------------
    // The text "&Copy" puts on the clipboard; nothing when the display is empty.
    std::optional<std::string> CopyText() const;
    // "&Paste": the clipboard's text becomes the display as it is.
    void Paste(std::string text);

    // --- State --------------------------------------------------------------------------------
    const std::string& Display() const { return display_; }
    std::string_view CalcState() const { return calcState_; }
    bool DecimalEntered() const { return decimalEntered_; }
    int OperandCount() const { return operandCount_; }
    const std::string& EnteredValue() const { return enteredValue_; }
    const CalcValue& Accumulator() const { return accumulator_; }
    const CalcValue& Operand() const { return operand_; }
    const std::string& LastOperator() const { return lastOperator_; }
    bool TraceOn() const { return traceOn_; }
    int DragSource() const { return dragSource_; }
    const std::string& DraggedText() const { return draggedText_; }
    const std::vector<std::string>& MemoryList() const { return memory_; }
    int MemorySelection() const { return memorySelection_; }
    const std::vector<std::string>& TraceList() const { return trace_; }
    int TraceSelection() const { return traceSelection_; }

private:
    void Record(std::initializer_list<std::string_view> texts);
    void ApplyFunction(std::optional<double> argument, double (*function)(double));
    // The new accumulator for the pending operation, or nothing when it keeps its value.
    std::optional<double> Combine(const CalcValue& accumulator, const std::string& operand);
    std::string FileNameInCurrentDirectory(const std::string& name);

    Prompt& prompt_;
    Platform& platform_;

    std::string display_;
    std::string_view calcState_;
    bool decimalEntered_ = false;
    int operandCount_ = 0;
    std::string enteredValue_;
    CalcValue accumulator_;
    CalcValue operand_;
    std::string lastOperator_;
    bool traceOn_ = false;

    int dragSource_ = 0;
    std::string draggedText_;
    std::vector<std::string> memory_;
    int memorySelection_ = -1;
    std::vector<std::string> trace_;
    int traceSelection_ = -1;
};

}  // namespace corvane
