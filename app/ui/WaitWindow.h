#pragma once

// The small window that shows the step of a running search ("One Moment Please.").

#include <QDialog>
#include <QLabel>

namespace corvane {

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    // loadedFlag is set while the window exists (the main window's WaitWindowLoaded).
    WaitWindow(QWidget* mainWindow, bool* loadedFlag);
    ~WaitWindow() override;

    // Shows the window; the first time, centred over the main window with the title as step.
    void ShowOver();
    // Sets the step text, lets pending events run once and repaints at once.
    void ShowWaitStatus(const QString& text);
    QString StatusText() const;

Q_SIGNALS:
    // Every step text as it is shown.
    void StatusShown(const QString& text);

private:
    QWidget* main_;
    bool* loaded_;
    bool firstShown_ = false;
    QLabel* label1_;
    QLabel* status_;
};

}  // namespace corvane
