#pragma once

// The analysis window "anal": per extension of the last list filling the duplicates, their
// size, the files and their size, then the totals and the searched directory. Filled once when
// it opens; it only reads the statistics, the result list and the chosen directory.

#include <QWidget>
#include <functional>
#include <string>

#include "platform/Platform.h"
#include "reports/Analysis.h"
#include "search/FileTable.h"
#include "search/ResultList.h"

class QGroupBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class PrinterService;
class ResizeScaler;

// What the window reads: the statistics at opening, the result list's row count and the chosen
// directory at opening and again when it prints. All of them must outlive the window (owner
// being the main window makes sure of that).
struct AnalysisSources {
    const ExtensionStats* stats = nullptr;
    const ResultList* lstfiles = nullptr;
    std::function<std::string()> dir1Path;
    std::function<DateTime()> today;  // the clock (Platform::Now)
    PrinterService* printers = nullptr;
};

class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    // Opens the window, filled from sources and centred on the screen, as a window of owner; if
    // it is already open it is only brought to the front, unchanged. Returns the window.
    static AnalysisWindow* ShowAnalysis(QWidget* owner, const AnalysisSources& sources);
    // The open window, or null.
    static AnalysisWindow* Current();

    const Analysis& Shown() const { return analysis_; }
    // Command3D2: prints the analysis on the program's printer.
    void PrintAnalysisNow();

private:
    AnalysisWindow(QWidget* owner, const AnalysisSources& sources);
    void Fill();

    AnalysisSources sources_;
    Analysis analysis_;
    DateTime openedOn_;
    QGroupBox* frame3D1_ = nullptr;
    QFrame* panel3D1_ = nullptr;
    QLabel* label1_ = nullptr;
    QListWidget* list1_ = nullptr;
    QPushButton* command3D2_ = nullptr;
    QPushButton* command3D1_ = nullptr;
};

}  // namespace corvane
