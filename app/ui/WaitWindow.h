#pragma once

// The small window that shows the step of a running search ("One Moment Please."), how far it
// has come, and the button that stops it.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <cstdint>

namespace corvane {

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    // loadedFlag is set while the window exists (the main window's WaitWindowLoaded).
    WaitWindow(QWidget* mainWindow, bool* loadedFlag);
    ~WaitWindow() override;

    // Shows the window; the first time, centred over the main window with the title as step.
    // Every showing starts without progress, with Stop enabled and not yet asked for.
    void ShowOver();
    // Sets the step text, lets pending events run once and repaints at once.
    void ShowWaitStatus(const QString& text);
    QString StatusText() const;

    // The walk's progress: "12,345 files found" over the directory, elided in the middle.
    void ShowFound(std::int64_t found, const QString& dir);
    // The details' progress: "12 of 345 files".
    void ShowDetails(std::int64_t done, std::int64_t total);
    QString ProgressText() const;

    // Stop (its button, Esc, or a close request) is taken only while enabled.
    void SetStopEnabled(bool enabled);
    bool StopAsked() const { return stopAsked_; }
    // What Stop, Esc and a close request do.
    void AskStop();

Q_SIGNALS:
    // Every step text as it is shown.
    void StatusShown(const QString& text);
    // Every progress text as it is shown.
    void ProgressShown(const QString& text);
    void StopRequested();

protected:
    // Esc stops the search instead of hiding the window, and so does a close request.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* main_;
    bool* loaded_;
    bool firstShown_ = false;
    bool stopAsked_ = false;
    QLabel* label1_;
    QLabel* status_;
    QLabel* progress_;
    QPushButton* stop_;
};

}  // namespace corvane
