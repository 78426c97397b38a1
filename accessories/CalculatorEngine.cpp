/*
 * Runs a keypad calculator as a state machine over the display text. The digit and point keys edit
 * display_, while calcState_ tells whether a number is being typed, an operator was just pressed
 * or a minus sign waits for its number. Operator counts a typed number as an operand, lets Combine
 * apply the pending lastOperator_ and then stores the new one, so a calculation runs strictly left
 * to right. Function keys rewrite the display without touching that state. With the trace on,
 * Record collects operands, operators and results, and SaveTrace appends the list to a file
 * through the platform.
 */
#include "accessories/CalculatorEngine.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "accessories/DosPathJoin.h"
#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* InitialDisplay = "0.";
// LastOperator when no operator has been pressed since the opening or C.
constexpr const char* NoOperator = " ";
constexpr const char* ClearAllTrace = "Clear all";
constexpr const char* DivideByZeroMessage = "Can't divide by zero";
constexpr const char* NotePrompt = "Enter Note: ";
constexpr const char* ProposedNote = "------------";
constexpr const char* SavePrompt = "Enter path name : ";
constexpr const char* ProposedTraceFile = "calc00.txt";
constexpr const char* SaveFailedMessage = "The trace could not be written to ";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number spelled at the start of text (0 when none):
// [sign] (digits [. digits] | . digits) [(E|e) [sign] digits].
std::size_t NumberLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // A sign or a point alone is no number: "-", "." and "-." give 0, while "5." and ".5" are
    // accepted.
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is looked at with a separate index, so an unfinished one is left out: "2E+"
        // has length 1 and reads as 2, "2E+3" has length 4.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

// Converts a text that NumberLength accepted in full. Locale-independent, unlike strtod.
double ConvertNumber(std::string_view number) {
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no leading plus.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    // from_chars leaves value unchanged when out of range, so the exponent's sign decides:
    // "1E-400" becomes 0 and "1E400" infinity.
    if (error == std::errc::result_out_of_range) {
        // Too small underflows to zero, too large is infinite (and then refused by the caller).
        const auto e = number.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    (void)end;
    return negative ? -value : value;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

double NumberOfValue(const CalcValue& value) {
    if (const double* number = std::get_if<double>(&value)) return *number;
    return LeadingNumber(std::get<std::string>(value));
}

std::string TextOfValue(const CalcValue& value) {
    if (const double* number = std::get_if<double>(&value)) return ResultForm(*number);
    return std::get<std::string>(value);
}

}  // namespace

double LeadingNumber(std::string_view text) {
    text = SkipBlanks(text);
    const std::size_t length = NumberLength(text);
    return length == 0 ? 0.0 : ConvertNumber(text.substr(0, length));
}

std::optional<double> NumberOf(std::string_view text) {
    text = SkipBlanks(text);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    const std::size_t length = NumberLength(text);
    // Anything left over after the number refuses the whole text: "5 x" gives nothing here, while
    // LeadingNumber reads it as 5.
    if (length == 0 || length != text.size()) return std::nullopt;
    return ConvertNumber(text);
}

std::string ResultForm(double value) {
    if (value == 0) value = 0;  // no "-0"
    std::array<char, 64> buffer{};
    // Fifteen digits hide binary rounding, so 0.1 + 0.2 shows as "0.3". The longest result, with
    // sign, point and exponent, stays far below 64 characters, which is why result.ec is not
    // looked at.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    std::string text(buffer.data(), result.ptr);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string FunctionForm(double value) {
    const std::string text = ResultForm(value);
    return text.front() == '-' ? text : ' ' + text;
}

CalculatorEngine::CalculatorEngine(Prompt& prompt, Platform& platform)
    : prompt_(prompt),
      platform_(platform),
      display_(InitialDisplay),
      calcState_(StateNone),
      accumulator_(0.0),
      operand_(0.0),
      lastOperator_(NoOperator) {}

// The views are copied into strings owned by trace_, so callers may pass display_ and change it
// afterwards. The newest entry becomes the selected one.
void CalculatorEngine::Record(std::initializer_list<std::string_view> texts) {
    if (!traceOn_) return;
    for (std::string_view t : texts) trace_.emplace_back(t);
    traceSelection_ = static_cast<int>(trace_.size()) - 1;
}

// While no decimal point has been pressed, the display still ends in one and digits go in before
// it: "1." and then 2 gives "12.". After the point key they are appended, so "12." and then 5
// gives "12.5".
void CalculatorEngine::Digit(int d) {
    if (d < 0 || d > 9) return;
    const char digit = static_cast<char>('0' + d);
    // The first digit of a number starts from a bare point, which drops the old result or the
    // initial zero: "0." and then 7 gives "7.".
    if (calcState_ != StateNums) {
        display_ = ".";
        decimalEntered_ = false;
    }
    if (decimalEntered_) {
        display_ += digit;
    } else {
        const auto point = display_.find('.');
        if (point == std::string::npos) {
            prompt_.Beep();
            return;
        }
        display_ = display_.substr(0, point) + digit + '.';
    }
    // The reset above also removed a waiting minus sign, so it is put back with the first digit.
    // The state is NUMS from then on, so this happens once per number.
    if (calcState_ == StateNeg) display_ = '-' + display_;
    calcState_ = StateNums;
}

void CalculatorEngine::DecimalPoint() {
    if (calcState_ == StateNeg) {
        display_ = "-0.";
    } else if (calcState_ != StateNums) {
        display_ = InitialDisplay;
    }
    decimalEntered_ = true;
    calcState_ = StateNums;
}

// Applies lastOperator_, the operator pressed before the second operand, not the one being pressed
// now. Operator must therefore call this before it overwrites lastOperator_.
std::optional<double> CalculatorEngine::Combine(const CalcValue& accumulator,
                                                const std::string& operand) {
    // Texts that are no number ("-" alone, pasted words) count as their leading-number
    // reading, as "+" reads every operand.
    const double a = NumberOfValue(accumulator);
    const double b = LeadingNumber(operand);
    double result = 0;
    if (lastOperator_ == OpAdd) {
        result = a + b;
    } else if (lastOperator_ == OpSubtract) {
        result = a - b;
    } else if (lastOperator_ == OpMultiply) {
        result = a * b;
    } else if (lastOperator_ == OpDivide) {
        if (b == 0) {
            prompt_.Message({DivideByZeroMessage, AppTitle, MessageIcon::Exclamation,
                             MessageButtons::Ok, MessageAnswer::Ok});
            return std::nullopt;
        }
        result = a / b;
    } else {
        return std::nullopt;
    }
    // Overflow keeps the accumulator, like a division by zero, and only beeps.
    if (!std::isfinite(result)) {
        prompt_.Beep();
        return std::nullopt;
    }
    return result;
}

// Keys 2 + 3 X 4 = show 5 at X and 20 at "=". The trace for 2 + 3 = reads "2.", "+", "3.", "=",
// "5".
void CalculatorEngine::Operator(std::string_view caption) {
    const std::string k(caption);
    enteredValue_ = display_;
    // An operand is counted when an operator ends it, not while it is typed. CE can therefore drop
    // a half-typed number and leave the count right: 5 + 3 CE 4 = gives 9.
    if (calcState_ == StateNums) ++operandCount_;
    if (operandCount_ == 0) {
        // A minus before any number is a sign, not a subtraction: the display becomes "-0." and
        // the first digit replaces the zero.
        if (k == OpSubtract && calcState_ != StateNeg) {
            display_ = '-' + display_;
            calcState_ = StateNeg;
        }
        Record({k, display_});
    } else if (operandCount_ == 1) {
        accumulator_ = display_;
        // A minus right after another operator is the sign of the next number, so 5 X - 3 = gives
        // -15. After "=" it subtracts from the result instead, hence the test for OpEquals.
        if (k == OpSubtract && calcState_ != StateNums && lastOperator_ != OpEquals) {
            display_ = "-";
            calcState_ = StateNeg;
        }
        Record({display_, k});
    } else {
        operand_ = enteredValue_;
        // A number typed after "=" starts a new calculation, so it replaces the old result rather
        // than being combined with it.
        if (lastOperator_ == OpEquals) {
            accumulator_ = enteredValue_;
        } else if (const auto result = Combine(accumulator_, enteredValue_)) {
            accumulator_ = *result;
        }
        // The operand goes into the trace before the display is overwritten with the result.
        Record({display_});
        // When Combine refused, the accumulator is unchanged and comes back to the display: 8 / 0
        // + shows "8." again, with "+" now pending.
        display_ = TextOfValue(accumulator_);
        Record({k, display_});
        // The result stands as the first operand of whatever follows.
        operandCount_ = 1;
    }
    // When the minus was taken as a sign, the operator pressed before it must stay pending, so
    // lastOperator_ is left alone.
    if (calcState_ != StateNeg) {
        calcState_ = StateOps;
        lastOperator_ = k;
    }
}

void CalculatorEngine::ClearAll() {
    display_ = InitialDisplay;
    accumulator_ = 0.0;
    operand_ = 0.0;
    decimalEntered_ = false;
    operandCount_ = 0;
    calcState_ = StateNone;
    lastOperator_ = NoOperator;
    Record({ClearAllTrace, display_});
}

// The accumulator, the operand count and the pending operator survive, so the calculation goes on
// with the next number typed.
void CalculatorEngine::ClearEntry() {
    display_ = InitialDisplay;
    decimalEntered_ = false;
    calcState_ = StateCleared;
}

void CalculatorEngine::Backspace() {
    if (calcState_ != StateNums) {
        prompt_.Beep();
        return;
    }
    const auto point = display_.find('.');
    if (decimalEntered_) {
        if (point != std::string::npos && point + 1 < display_.size()) {
            display_.pop_back();  // a digit after the point
        } else {
            decimalEntered_ = false;  // the point itself: digits go before it again
        }
        return;
    }
    // No digit stands before the point. The test also keeps point - 1 below from wrapping around
    // when point is 0.
    if (point == std::string::npos || point == 0 || (point == 1 && display_[0] == '-')) {
        prompt_.Beep();
        return;
    }
    display_.erase(point - 1, 1);
    if (display_ == "." || display_ == "-.") ClearEntry();
}

bool CalculatorEngine::IsClear() const {
    return display_ == InitialDisplay && operandCount_ == 0 &&
           (calcState_ == StateNone || calcState_ == StateCleared);
}

// Both a missing argument and a function that cannot give a value arrive as NaN, so one finiteness
// test covers these and overflow. calcState_ stays, so a number typed before the key still counts
// as an operand.
void CalculatorEngine::ApplyFunction(std::optional<double> argument, double (*function)(double)) {
    const double result = argument ? function(*argument) : std::nan("");
    if (!std::isfinite(result)) {
        prompt_.Beep();
        return;
    }
    display_ = FunctionForm(result);
}

void CalculatorEngine::Square() {
    ApplyFunction(LeadingNumber(display_), [](double x) { return x * x; });
}

void CalculatorEngine::SquareRoot() {
    ApplyFunction(NumberOf(display_), [](double x) { return x < 0 ? std::nan("") : std::sqrt(x); });
}

void CalculatorEngine::IntegerPart() {
    // The floor rounds towards minus infinity: "2.5" gives 2 and "-2.5" gives -3.
    ApplyFunction(LeadingNumber(display_), [](double x) { return std::floor(x); });
}

void CalculatorEngine::AbsoluteValue() {
    ApplyFunction(NumberOf(display_), [](double x) { return std::fabs(x); });
}

void CalculatorEngine::SelectMemory(int index) {
    memorySelection_ = index >= 0 && index < static_cast<int>(memory_.size()) ? index : -1;
}

void CalculatorEngine::StartDragFromMemory() {
    draggedText_ = memorySelection_ >= 0 ? memory_[memorySelection_] : std::string();
    dragSource_ = DragFromMemory;
}

void CalculatorEngine::StartDragFromDisplay() {
    draggedText_ = display_;
    dragSource_ = DragFromDisplay;
}

void CalculatorEngine::DropOnDisplay() {
    if (dragSource_ != DragFromMemory) return;
    display_ = draggedText_;
    // Marking the dropped text as a typed number makes the next operator count it as an operand.
    calcState_ = StateNums;
}

void CalculatorEngine::DropOnMemory() {
    if (dragSource_ != DragFromDisplay) return;
    memory_.push_back(draggedText_);
    if (memorySelection_ < 0) memorySelection_ = 0;
}

void CalculatorEngine::DeleteMemory() {
    if (memorySelection_ >= 0) {
        memory_.erase(memory_.begin() + memorySelection_);
        // Later entries have moved down by one, so the old index is given up and the first entry,
        // if there is one, is selected.
        memorySelection_ = -1;
    }
    if (!memory_.empty()) memorySelection_ = 0;
}

void CalculatorEngine::ToggleTrace() {
    traceOn_ = !traceOn_;
    // Switching on starts an empty list. Switching off keeps the entries, so they can still be
    // saved.
    if (traceOn_) {
        trace_.clear();
        traceSelection_ = -1;
    }
}

void CalculatorEngine::SelectTrace(int index) {
    traceSelection_ = index >= 0 && index < static_cast<int>(trace_.size()) ? index : -1;
}

void CalculatorEngine::AddNote() {
    const auto note = prompt_.Input({NotePrompt, AppTitle, ProposedNote});
    trace_.push_back(note.value_or(std::string()));
}

// Completes a name the way DOS does. With C:\WORK current on C:, "C:A.TXT" gives "C:\WORK\A.TXT";
// "\A.TXT" gets just the current drive in front, and "D:\A.TXT" stays as it is. A PlatformError
// from the directory lookup goes to the caller.
std::string CalculatorEngine::FileNameInCurrentDirectory(const std::string& name) {
    std::string drive;
    std::string rest = name;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        drive = name.substr(0, 2);
        rest = name.substr(2);
    } else {
        drive = platform_.CurrentDrive();
    }
    if (!rest.empty() && rest.front() == '\\') return drive + rest;
    return accessories::JoinDosPath(platform_.CurrentDirectory(drive), rest);
}

void CalculatorEngine::SaveTrace() {
    if (trace_.empty()) return;
    const auto answer = prompt_.Input({SavePrompt, AppTitle, ProposedTraceFile});
    if (!answer || answer->empty()) return;
    std::string path = *answer;
    try {
        // If this throws, path still holds the name as typed, and the message shows that.
        path = FileNameInCurrentDirectory(*answer);
    } catch (const PlatformError&) {
        prompt_.Message({SaveFailedMessage + path + ".", AppTitle, MessageIcon::Exclamation,
                         MessageButtons::Ok, MessageAnswer::Ok});
        return;
    }
    SaveTraceTo(path);
}

bool CalculatorEngine::SaveTraceTo(const std::string& path) {
    if (trace_.empty()) return false;
    int handle = -1;
    try {
        handle = platform_.OpenTextFile(path, TextMode::Append);
        for (const std::string& entry : trace_) platform_.WriteLine(handle, entry);
        // exchange resets handle before CloseFile runs, so a failure while closing does not make
        // the handler close the same file again.
        platform_.CloseFile(std::exchange(handle, -1));
        return true;
    } catch (const PlatformError&) {
        if (handle >= 0) {
            try {
                platform_.CloseFile(handle);
            } catch (const PlatformError&) {
                // Already reporting the failure that matters.
            }
        }
        prompt_.Message({SaveFailedMessage + path + ".", AppTitle, MessageIcon::Exclamation,
                         MessageButtons::Ok, MessageAnswer::Ok});
        return false;
    }
}

std::string_view CalculatorEngine::ProposedTraceFileName() { return ProposedTraceFile; }

std::optional<std::string> CalculatorEngine::CopyText() const {
    if (display_.empty()) return std::nullopt;
    return display_;
}

void CalculatorEngine::Paste(std::string text) { display_ = std::move(text); }

}  // namespace corvane
