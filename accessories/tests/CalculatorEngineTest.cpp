/*
 * Exercises the calculator engine without a window: keys go in by caption through Press, or as
 * direct calls for drags, paste, trace and notes. Tables of key sequences give the expected
 * display, state and trace, and the table loops build a new engine for each row so that nothing
 * carries over. The scripted prompt stands in for the user, recording messages, input questions
 * and beeps and supplying prepared answers. Trace files are written through a platform set up on
 * temporary drives and read back from the host side. The number helpers are tested on their own,
 * since display, operands and function keys depend on how they read and write text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "accessories/CalculatorEngine.h"
#include "platform/AppTitle.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

// Extraction skips runs of blanks, so no empty parts arise and an empty text gives an empty list.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (in >> part) parts.push_back(part);
    return parts;
}

// Presses the keys named by their captions, separated by blanks.
void Press(CalculatorEngine& calc, const std::string& keys) {
    // A number has to be spelled digit by digit: "1 2" types 12, while "12" is a two-character key
    // that matches no branch and fails the test.
    for (const std::string& k : Split(keys)) {
        if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
            calc.Digit(k[0] - '0');
        } else if (k == ".") {
            calc.DecimalPoint();
        } else if (k == "+" || k == "-" || k == "X" || k == "/" || k == "=") {
            calc.Operator(k);
        } else if (k == "C") {
            calc.ClearAll();
        } else if (k == "CE") {
            calc.ClearEntry();
        } else if (k == "sq") {
            calc.Square();
        } else if (k == "sqr") {
            calc.SquareRoot();
        } else if (k == "int") {
            calc.IntegerPart();
        } else if (k == "abs") {
            calc.AbsoluteValue();
        } else {
            // This failure does not stop the test, so the keys after the unknown one are still
            // pressed.
            ADD_FAILURE() << "unknown key " << k;
        }
    }
}

// The order of the members matters: the platform is built from the drives' options, and the engine
// takes the prompt and the platform. Members are destroyed in reverse order, so the engine goes
// first.
class CalculatorEngineTest : public ::testing::Test {
protected:
    TempDrives drives;
    HostPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    CalculatorEngine calc{prompt, platform};
};

// --- The worked sequences ---------------------------------------------------------------------

struct Worked {
    const char* keys;
    const char* display;
    // The entries expected when tracing is on from the first key. A number is recorded when an
    // operator completes it, not while it is typed, so "5 3" alone leaves the trace empty.
    std::vector<std::string> trace;
    int divisionMessages;
};

// A typed number keeps its trailing point ("53.") and a computed result has none ("8"). In "5 + 3
// + 2 =" the second plus works out the pending sum first, so the trace shows "+", then 8, then
// "2.". In "9 / 0 =" the division is refused and the first value comes back, both on the display
// and as the last trace entry. CE drops only the number being typed, so "5 + 3 CE 4 =" is 5 + 4 =
// 9 and the 3 is not traced.
const Worked kWorked[] = {
    {"5 3", "53.", {}, 0},
    {"5 3 . 2", "53.2", {}, 0},
    {"0 0 7", "007.", {}, 0},
    {"5 + 3 =", "8", {"5.", "+", "3.", "=", "8"}, 0},
    {"5 + 3 + 2 =", "10", {"5.", "+", "3.", "+", "8", "2.", "=", "10"}, 0},
    {"7 / 2 =", "3.5", {"7.", "/", "2.", "=", "3.5"}, 0},
    {"- 5 + 3 =", "-2", {"-", "-0.", "-5.", "+", "3.", "=", "-2"}, 0},
    {"5 + - 3 =", "2", {"5.", "+", "-", "-", "-3.", "=", "2"}, 0},
    {"8 = - 2 =", "6", {"8.", "=", "8.", "-", "2.", "=", "6"}, 0},
    {"9 / 0 =", "9.", {"9.", "/", "0.", "=", "9."}, 1},
    {"5 + 3 CE 4 =", "9", {"5.", "+", "4.", "=", "9"}, 0},
    {"5 + 3 CE =", "0.", {"5.", "+", "0.", "="}, 0},
    {"5 sq", " 25", {}, 0},
};

TEST_F(CalculatorEngineTest, WorkedSequencesGiveTheirDisplayAndTrace) {
    for (const Worked& w : kWorked) {
        SCOPED_TRACE(w.keys);
        // Each sequence runs with tracing off and on, because recording must not change the
        // display or the messages.
        for (bool traceOn : {false, true}) {
            ScriptedPrompt p;
            CalculatorEngine c(p, platform);
            if (traceOn) c.ToggleTrace();
            Press(c, w.keys);
            EXPECT_EQ(c.Display(), w.display);
            EXPECT_EQ(c.TraceList(), traceOn ? w.trace : std::vector<std::string>{});
            // A wrong count ends the whole test here, so the remaining rows are not run.
            ASSERT_EQ(static_cast<int>(p.messages.size()), w.divisionMessages);
            for (const MessageRequest& m : p.messages) {
                EXPECT_EQ(m.text, "Can't divide by zero");
                EXPECT_EQ(m.caption, AppTitle);
                EXPECT_EQ(m.icon, MessageIcon::Exclamation);
                EXPECT_EQ(m.buttons, MessageButtons::Ok);
            }
            EXPECT_EQ(p.beeps, 0);
            // Recording moves the selection to the newest entry: five entries leave index 4
            // selected.
            if (traceOn && !w.trace.empty()) {
                EXPECT_EQ(c.TraceSelection(), static_cast<int>(w.trace.size()) - 1);
            }
        }
    }
}

// --- Opening and state transitions ------------------------------------------------------------

TEST_F(CalculatorEngineTest, OpensCleared) {
    EXPECT_EQ(calc.Display(), "0.");
    EXPECT_EQ(calc.CalcState(), StateNone);
    EXPECT_FALSE(calc.DecimalEntered());
    EXPECT_EQ(calc.OperandCount(), 0);
    EXPECT_EQ(calc.LastOperator(), " ");
    EXPECT_FALSE(calc.TraceOn());
    EXPECT_TRUE(calc.MemoryList().empty());
    EXPECT_TRUE(calc.TraceList().empty());
}

// What the engine should report after the keys. A last operator of one blank means that none has
// been pressed since the start or the last clear.
struct Transition {
    const char* keys;
    std::string_view state;
    int operandCount;
    const char* lastOperator;
    const char* display;
};

// The operand count stays at 1 through a chain: in "5 + 3 +" the second plus turns 5 and 3 into 8,
// which becomes the new first value. A leading minus is a sign and counts as no operator. After "5
// +" the root key works on the 5 still displayed but leaves the state at StateOps.
TEST_F(CalculatorEngineTest, StateTransitions) {
    const Transition cases[] = {
        {"-", StateNeg, 0, " ", "-0."},
        {"- -", StateNeg, 0, " ", "-0."},
        {"+", StateOps, 0, "+", "0."},
        {"5", StateNums, 0, " ", "5."},
        {"5 +", StateOps, 1, "+", "5."},
        // A minus after an operator is the sign of the next number; the pending "+" survives.
        {"5 + -", StateNeg, 1, "+", "-"},
        // After "=" a minus subtracts.
        {"8 = -", StateOps, 1, "-", "8."},
        {"5 + 3 +", StateOps, 1, "+", "8"},
        {"5 + 3 CE", StateCleared, 1, "+", "0."},
        {"5 + 3 CE -", StateNeg, 1, "+", "-"},
        {"5 + 3 C", StateNone, 0, " ", "0."},
        {"5 sq", StateNums, 0, " ", " 25"},
        {"5 + sqr", StateOps, 1, "+", " 2.23606797749979"},
        {".", StateNums, 0, " ", "0."},
    };
    for (const Transition& t : cases) {
        SCOPED_TRACE(t.keys);
        ScriptedPrompt p;
        CalculatorEngine c(p, platform);
        Press(c, t.keys);
        EXPECT_EQ(c.CalcState(), t.state);
        EXPECT_EQ(c.OperandCount(), t.operandCount);
        EXPECT_EQ(c.LastOperator(), t.lastOperator);
        EXPECT_EQ(c.Display(), t.display);
    }
}

// The 3 typed before C was never completed by an operator, so it is missing from the trace.
// Clearing adds "Clear all" and the fresh "0." behind the older entries and does not empty the
// list.
TEST_F(CalculatorEngineTest, ClearAllIsTracedAndResetsTheCalculation) {
    calc.ToggleTrace();
    Press(calc, "5 + 3 C 2 + 1 =");
    EXPECT_EQ(calc.Display(), "3");
    EXPECT_EQ(calc.TraceList(),
              (std::vector<std::string>{"5.", "+", "Clear all", "0.", "2.", "+", "1.", "=", "3"}));
}

// There is no operator precedence: 2 + 3 = 5, times 4 = 20, minus 5 = 15, divided by 3 = 5.
TEST_F(CalculatorEngineTest, ChainedOperationsWorkLeftToRight) {
    Press(calc, "2 + 3 X 4 - 5 / 3 =");
    EXPECT_EQ(calc.Display(), "5");
}

TEST_F(CalculatorEngineTest, NumberTypedAfterEqualsStartsANewCalculation) {
    Press(calc, "5 + 3 = 4 + 1 =");
    EXPECT_EQ(calc.Display(), "5");
}

// A second "=" does not add the 3 again, which would give 11.
TEST_F(CalculatorEngineTest, EqualsAgainRepeatsNothing) {
    Press(calc, "5 + 3 = =");
    EXPECT_EQ(calc.Display(), "8");
}

// The display reads "0." before and after the first point, so only DecimalEntered shows that the
// key was taken. The later point in "5 . 2" is ignored, which gives 0.52.
TEST_F(CalculatorEngineTest, DecimalPointTwiceGivesOnePoint) {
    calc.DecimalPoint();
    EXPECT_EQ(calc.Display(), "0.");
    EXPECT_TRUE(calc.DecimalEntered());
    calc.DecimalPoint();
    EXPECT_EQ(calc.Display(), "0.");
    Press(calc, "5 . 2");
    EXPECT_EQ(calc.Display(), "0.52");
}

TEST_F(CalculatorEngineTest, DecimalAfterMinusSignGivesMinusZeroPoint) {
    Press(calc, "- . 5");
    EXPECT_EQ(calc.Display(), "-0.5");
}

// Digits normally go in before the trailing point, and a function result such as " 25" has none,
// so the 7 is refused with a beep. The point key adds nothing visible here but lets digits be
// appended, so the 1 turns " 25" into " 251".
TEST_F(CalculatorEngineTest, DigitAfterSquareIsRefusedUntilThePoint) {
    Press(calc, "5 sq");
    EXPECT_EQ(calc.Display(), " 25");
    Press(calc, "7");
    EXPECT_EQ(prompt.beeps, 1);
    EXPECT_EQ(calc.Display(), " 25");
    EXPECT_EQ(calc.CalcState(), StateNums);
    Press(calc, ". 1");
    EXPECT_EQ(calc.Display(), " 251");
    EXPECT_EQ(prompt.beeps, 1);
}

// The int key rounds down instead of cutting off, so -2.5 gives -3 while 2.5 gives 2. The root of
// 2 rounds to 1.41421356237310 at 15 digits and loses its final zero. Minus zero does not count as
// negative for the root key.
TEST_F(CalculatorEngineTest, FunctionKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"5 sq", " 25"},       {"- 3 sq", " 9"},
        {"9 sqr", " 3"},       {"2 sqr", " 1.4142135623731"},
        {"- 2 . 5 int", "-3"}, {"2 . 5 int", " 2"},
        {"- 4 abs", " 4"},     {"0 abs", " 0"},
        {"- 0 sqr", " 0"},     {"1 / 3 = sq", " 0.111111111111111"},
    };
    for (const auto& [keys, display] : cases) {
        SCOPED_TRACE(keys);
        ScriptedPrompt p;
        CalculatorEngine c(p, platform);
        Press(c, keys);
        EXPECT_EQ(c.Display(), display);
        EXPECT_EQ(p.beeps, 0);
    }
}

// --- Inputs that are no number, square roots of negatives, overflow ----------------------------

TEST_F(CalculatorEngineTest, FunctionThatCannotWorkBeepsAndKeepsTheDisplay) {
    struct Case {
        const char* keys;
        const char* paste;  // pasted before the last key when set
        const char* display;
    };
    // Three kinds of failure: a root of a negative number, a text that is not wholly a number (the
    // lone "-" included), and a value too large for a double. Squaring 1E200 would need 1E400, and
    // 1e999 is already out of range when read.
    const Case cases[] = {
        {"- 4 sqr", nullptr, "-4."},
        {"5 + - sqr", nullptr, "-"},
        {"5 + - abs", nullptr, "-"},
        {"sqr", "abc", "abc"},
        {"abs", "", ""},
        {"sq", "1E200", "1E200"},
        {"abs", "1e999", "1e999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScriptedPrompt p;
        CalculatorEngine e(p, platform);
        // The last key is held back so that the paste can come before it and the state can be
        // noted just ahead of the failing key.
        std::vector<std::string> keys = Split(c.keys);
        const std::string last = keys.back();
        keys.pop_back();
        for (const std::string& k : keys) Press(e, k);
        // Only null skips the paste; an empty text is pasted like any other.
        if (c.paste != nullptr) e.Paste(c.paste);
        const std::string_view stateBefore = e.CalcState();
        Press(e, last);
        EXPECT_EQ(e.Display(), c.display);
        EXPECT_EQ(p.beeps, 1);
        EXPECT_EQ(e.CalcState(), stateBefore);
    }
}

// These two keys make do with the number at the start of the text, so "12abc" squares to 144 and
// "words" counts as 0. The root and absolute value keys beep on such text instead.
TEST_F(CalculatorEngineTest, SquareAndIntReadTheLeadingNumber) {
    calc.Paste("12abc");
    calc.Square();
    EXPECT_EQ(calc.Display(), " 144");
    calc.Paste("words");
    calc.IntegerPart();
    EXPECT_EQ(calc.Display(), " 0");
}

TEST_F(CalculatorEngineTest, OverflowKeepsTheAccumulatorAndBeeps) {
    Press(calc, "1");
    calc.Paste("1E300");
    // The 1 makes the text pasted next count as the second operand, which a paste straight after
    // an operator does not. The product would be 1E600, beyond the range of a double, so the first
    // value stays.
    Press(calc, "X 1");
    calc.Paste("1E300");
    Press(calc, "=");
    EXPECT_EQ(prompt.beeps, 1);
    EXPECT_EQ(calc.Display(), "1E300");
    // The calculator goes on working.
    Press(calc, "C 2 + 2 =");
    EXPECT_EQ(calc.Display(), "4");
}

TEST_F(CalculatorEngineTest, OperandThatIsNoNumberCountsAsItsLeadingNumber) {
    // The second minus leaves the lone "-" as the first value of "X".
    Press(calc, "5 X - - 3 =");
    // The lone "-" reads as 0, so the product is zero, and a minus zero is also shown as "0".
    EXPECT_EQ(calc.Display(), "0");
    Press(calc, "C 7 -");
    calc.Paste("2 apples");
    Press(calc, "=");
    // A paste does not complete a number: "=" takes the pasted text as the new first value.
    EXPECT_EQ(calc.Display(), "2 apples");
    // With a digit typed first, the pasted text replaces a number already begun and is used as the
    // operand: 7 minus the leading 2 of "2 apples" is 5.
    Press(calc, "C 7 - 1");
    calc.Paste("2 apples");
    Press(calc, "=");
    EXPECT_EQ(calc.Display(), "5");
    EXPECT_EQ(prompt.beeps, 0);
}

// "-0." is equal to zero as a number, so the check must not go by the text alone. The first value
// "6." comes back to the display.
TEST_F(CalculatorEngineTest, DivisionByMinusZeroIsRefused) {
    Press(calc, "6 / - 0 =");
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(calc.Display(), "6.");
}

// --- Number forms ---------------------------------------------------------------------------

TEST(CalculatorNumbers, ResultForm) {
    // Results carry at most 15 significant digits, which hides binary rounding: 0.1 + 0.2 shows as
    // 0.3. The exponent form starts at 1E+15 and is also used for 1e-5, while 0.0001 stays plain.
    // Minus zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        {3.5, "3.5"},
        {8, "8"},
        {-2, "-2"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1e-5, "1E-05"},
        {0.0001, "0.0001"},
        {-1.5e300, "-1.5E+300"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(ResultForm(value), text) << value;
}

// The blank takes the place of a minus sign; minus zero counts as not negative and gets the blank
// too.
TEST(CalculatorNumbers, FunctionFormHasALeadingBlankUnlessNegative) {
    EXPECT_EQ(FunctionForm(25), " 25");
    EXPECT_EQ(FunctionForm(0), " 0");
    EXPECT_EQ(FunctionForm(-0.0), " 0");
    EXPECT_EQ(FunctionForm(-3), "-3");
}

// The longest number at the start counts and the rest is ignored: "1e" gives 1 because the
// exponent has no digits, and "3 4" stops at the blank. Text without a number gives 0, and so does
// one too small for a double.
TEST(CalculatorNumbers, LeadingNumber) {
    const std::pair<const char*, double> cases[] = {
        {"53.", 53}, {" 25", 25},   {"-", 0},   {"", 0},       {"12abc", 12},   {"1e3", 1000},
        {"1e", 1},   {"-.5", -0.5}, {".", 0},   {"+7", 7},     {"1E+15", 1e15}, {"2.5E-3x", 0.0025},
        {"007.", 7}, {"-0.", 0},    {"abc", 0}, {"1e-999", 0}, {"3 4", 3},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), value) << text;
    // Too large a number comes back as infinity with its sign kept, not as an error, so callers
    // have to check for it.
    EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
    EXPECT_LT(LeadingNumber("-1e999"), 0);
}

// Stricter than LeadingNumber: blanks around the number are accepted, but "12abc" gives no value
// instead of 12. That lets a caller tell a real 0 from text that is no number.
TEST(CalculatorNumbers, NumberOfNeedsTheWholeText) {
    EXPECT_EQ(NumberOf(" 25"), 25);
    EXPECT_EQ(NumberOf("5."), 5);
    EXPECT_EQ(NumberOf("-3. "), -3);
    EXPECT_EQ(NumberOf("abc"), std::nullopt);
    EXPECT_EQ(NumberOf("-"), std::nullopt);
    EXPECT_EQ(NumberOf(""), std::nullopt);
    EXPECT_EQ(NumberOf("12abc"), std::nullopt);
}

// --- Memory list and drags ------------------------------------------------------------------

// Puts the display into the memory list as a drag from the display onto the list would.
void Remember(CalculatorEngine& calc) {
    // The drag has to start first, because the drop takes its text from the source noted here.
    calc.StartDragFromDisplay();
    calc.DropOnMemory();
}

TEST_F(CalculatorEngineTest, DisplayDroppedOnMemoryIsAddedAndFirstSelected) {
    Press(calc, "1 2");
    Remember(calc);
    Press(calc, "C 3 4");
    Remember(calc);
    EXPECT_EQ(calc.MemoryList(), (std::vector<std::string>{"12.", "34."}));
    EXPECT_EQ(calc.MemorySelection(), 0);
    // The drop does not reset the drag source, so a later drop without a new start would still
    // take the display as its source.
    EXPECT_EQ(calc.DragSource(), DragFromDisplay);
}

TEST_F(CalculatorEngineTest, MemoryEntryDroppedThenPlusIsTheFirstValue) {
    Press(calc, "1 2");
    Remember(calc);
    Press(calc, "C");
    // C emptied the display but not the memory list, so the entry is still there to be selected.
    calc.SelectMemory(0);
    calc.StartDragFromMemory();
    calc.DropOnDisplay();
    EXPECT_EQ(calc.Display(), "12.");
    EXPECT_EQ(calc.CalcState(), StateNums);
    Press(calc, "+");
    EXPECT_EQ(calc.OperandCount(), 1);
    // The accumulator holds either text or a double. A first value is kept as the text displayed,
    // and std::get throws if the other kind is held, so this checks the kind as well as the value.
    EXPECT_EQ(std::get<std::string>(calc.Accumulator()), "12.");
    Press(calc, "3 =");
    EXPECT_EQ(calc.Display(), "15");
}

TEST_F(CalculatorEngineTest, MemoryEntryDroppedThenPlusIsTheSecondOperand) {
    Press(calc, "1 2");
    Remember(calc);
    Press(calc, "C 5 X");
    // No entry is selected by hand: the first one added became the selection by itself. The plus
    // then works out the pending 5 X 12.
    calc.StartDragFromMemory();
    calc.DropOnDisplay();
    Press(calc, "+");
    EXPECT_EQ(calc.Display(), "60");
    // Once a calculation has been done the accumulator holds a double and no longer the displayed
    // text.
    EXPECT_EQ(std::get<double>(calc.Accumulator()), 60);
}

TEST_F(CalculatorEngineTest, DragFromMemoryWithoutSelectionDropsAnEmptyText) {
    calc.StartDragFromMemory();
    calc.DropOnDisplay();
    EXPECT_EQ(calc.Display(), "");
    EXPECT_EQ(calc.CalcState(), StateNums);
    Press(calc, "4");  // no point to type before
    EXPECT_EQ(prompt.beeps, 1);
}

TEST_F(CalculatorEngineTest, DropsOntoTheirOwnSourceDoNothing) {
    Press(calc, "7");
    calc.StartDragFromDisplay();
    calc.DropOnDisplay();
    EXPECT_EQ(calc.Display(), "7.");
    Remember(calc);
    calc.StartDragFromMemory();
    calc.DropOnMemory();
    // The one entry comes from Remember; dropping a memory entry back onto the list adds no copy.
    EXPECT_EQ(calc.MemoryList().size(), 1u);
}

TEST_F(CalculatorEngineTest, DeleteRemovesTheSelectedEntryAndSelectsTheFirst) {
    for (const char* k : {"1", "2", "3"}) {
        Press(calc, std::string("C ") + k);
        Remember(calc);
    }
    calc.SelectMemory(1);
    calc.DeleteMemory();
    EXPECT_EQ(calc.MemoryList(), (std::vector<std::string>{"1.", "3."}));
    EXPECT_EQ(calc.MemorySelection(), 0);

    // With nothing selected, deleting removes no entry but moves the selection to the first one.
    // That is why the next two deletes can empty the list without a selection in between.
    calc.SelectMemory(-1);
    calc.DeleteMemory();
    EXPECT_EQ(calc.MemoryList().size(), 2u);
    EXPECT_EQ(calc.MemorySelection(), 0);

    calc.DeleteMemory();
    calc.DeleteMemory();
    EXPECT_TRUE(calc.MemoryList().empty());
    EXPECT_EQ(calc.MemorySelection(), -1);
    calc.DeleteMemory();
    EXPECT_EQ(calc.MemorySelection(), -1);
}

// --- Trace, notes and the trace file ----------------------------------------------------------

TEST_F(CalculatorEngineTest, TraceOffKeepsEntriesAndOnAgainEmptiesThem) {
    calc.ToggleTrace();
    Press(calc, "5 + 3 =");
    calc.ToggleTrace();
    // Switching the trace off keeps the five entries "5.", "+", "3.", "=" and "8"; it is switching
    // it on again that empties the list.
    EXPECT_EQ(calc.TraceList().size(), 5u);
    Press(calc, "C 1 + 1 =");  // not recorded while off
    EXPECT_EQ(calc.TraceList().size(), 5u);
    calc.ToggleTrace();
    EXPECT_TRUE(calc.TraceList().empty());
    EXPECT_TRUE(calc.TraceOn());
}

TEST_F(CalculatorEngineTest, NoteAsksAndAddsWithoutMovingTheSelection) {
    calc.ToggleTrace();
    Press(calc, "5 +");
    // The second answer is a cancelled input box, which still adds a note, an empty one.
    prompt.inputAnswers = {std::string("tax"), std::nullopt};
    calc.SelectTrace(0);
    calc.AddNote();
    calc.AddNote();
    ASSERT_EQ(prompt.inputs.size(), 2u);
    EXPECT_EQ(prompt.inputs[0].prompt, "Enter Note: ");
    EXPECT_EQ(prompt.inputs[0].title, AppTitle);
    EXPECT_EQ(prompt.inputs[0].proposed, "------------");
    EXPECT_EQ(calc.TraceList(), (std::vector<std::string>{"5.", "+", "tax", ""}));
    // Recorded keys move the selection to the newest entry, but a note leaves it where the user
    // put it.
    EXPECT_EQ(calc.TraceSelection(), 0);
}

// The empty list is noticed before the path is asked for, so no input box appears.
TEST_F(CalculatorEngineTest, SaveWithEmptyTraceAsksNothing) {
    calc.ToggleTrace();
    calc.SaveTrace();
    EXPECT_TRUE(prompt.inputs.empty());
}

TEST_F(CalculatorEngineTest, SavingTwiceAppendsTheEntriesTwiceWithCrLf) {
    calc.ToggleTrace();
    Press(calc, "5 + 3 =");
    prompt.inputAnswers = {std::string("C:\\CORVANE\\CALC.TXT"),
                           std::string("C:\\CORVANE\\CALC.TXT")};
    calc.SaveTrace();
    calc.SaveTrace();
    ASSERT_EQ(prompt.inputs.size(), 2u);
    EXPECT_EQ(prompt.inputs[0].prompt, "Enter path name : ");
    EXPECT_EQ(prompt.inputs[0].title, AppTitle);
    EXPECT_EQ(prompt.inputs[0].proposed, "calc00.txt");
    EXPECT_TRUE(prompt.messages.empty());
    const std::string once = "5.\r\n+\r\n3.\r\n=\r\n8\r\n";
    // The same five lines stand twice, so the second save appended to the file, and saving did not
    // empty the trace. Each entry ends with CR LF, the last one included.
    EXPECT_EQ(TempDrives::ReadFile(drives.ProgramHostDir() + "/CALC.TXT"), once + once);
    EXPECT_EQ(calc.TraceList().size(), 5u);
}

TEST_F(CalculatorEngineTest, SaveAppendsToAnExistingFile) {
    TempDrives::WriteFile(drives.DriveC() + "/old.txt", "earlier\r\n");
    calc.ToggleTrace();
    Press(calc, "7");
    prompt.inputAnswers = {std::string("C:\\OLD.TXT")};
    // Clearing records "Clear all" and "0."; the 7 was not completed by an operator and so does
    // not reach the file.
    calc.ClearAll();
    calc.SaveTrace();
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/old.txt"), "earlier\r\nClear all\r\n0.\r\n");
}

TEST_F(CalculatorEngineTest, NameWithoutDirectoryGoesToTheCurrentDirectory) {
    TempDrives::MakeDir(drives.DriveC() + "/WORK");
    // A bare file name is resolved against the platform's current directory, so this has to come
    // before the save.
    platform.ChangeDirectory("C:\\WORK");
    calc.ToggleTrace();
    Press(calc, "C");
    prompt.inputAnswers = {std::string("calc00.txt")};
    calc.SaveTrace();
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/WORK/calc00.txt"), "Clear all\r\n0.\r\n");
}

TEST_F(CalculatorEngineTest, CancelledOrEmptyNameWritesNothing) {
    calc.ToggleTrace();
    Press(calc, "C");
    // No answer (cancelled) and an empty answer are treated alike: the question is asked once per
    // save and no error is shown.
    prompt.inputAnswers = {std::nullopt, std::string("")};
    calc.SaveTrace();
    calc.SaveTrace();
    EXPECT_EQ(prompt.inputs.size(), 2u);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(CalculatorEngineTest, FileThatCannotBeWrittenIsReported) {
    calc.ToggleTrace();
    Press(calc, "C");
    // The first path lies in a directory that does not exist, and the second names a directory
    // itself, so neither can be opened as a file.
    prompt.inputAnswers = {std::string("C:\\NO SUCH DIR\\CALC.TXT"), std::string("C:\\CORVANE")};
    calc.SaveTrace();
    calc.SaveTrace();
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text,
              "The trace could not be written to C:\\NO SUCH DIR\\CALC.TXT.");
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[1].text, "The trace could not be written to C:\\CORVANE.");
    // The trace is kept after a failed save, so the user can try another name.
    EXPECT_EQ(calc.TraceList().size(), 2u);
}

// --- Clipboard ------------------------------------------------------------------------------

TEST_F(CalculatorEngineTest, CopyAndPaste) {
    // Copying takes the display as it stands, trailing point included. Pasting accepts text that
    // is no number and leaves it to the keys pressed later to deal with it; an empty display gives
    // nothing to copy.
    Press(calc, "4 2");
    EXPECT_EQ(calc.CopyText(), "42.");
    calc.Paste("hello");
    EXPECT_EQ(calc.Display(), "hello");
    EXPECT_EQ(calc.CalcState(), StateNums);
    calc.Paste("");
    EXPECT_EQ(calc.CopyText(), std::nullopt);
}

}  // namespace
}  // namespace corvane
