/*
 * Starts the help viewer from a small frameless dialog that lives only until its timer fires.
 * ShowHelp creates the launcher, records it in Current, calls Load, which starts the program and
 * the timer, and then runs or shows the dialog; the timeout closes and so deletes it.
 */
#include "accessories/ui/HelpLauncher.h"

#include <QPointer>
#include <QTimer>

#include "accessories/HelpFile.h"
#include "platform/AppTitle.h"
#include "widgets/ResizeScaler.h"

namespace corvane {

namespace {

constexpr int kDaemonInterval = 250;  // milliseconds
constexpr const char* kViewerNotStarted = "The help viewer could not be started.";

// Empties itself when the launcher is deleted, so nobody has to reset it.
QPointer<HelpLauncher>& Current() {
    static QPointer<HelpLauncher> current;
    return current;
}

}  // namespace

HelpLauncher::HelpLauncher(Platform& platform, Prompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      platform_(platform),
      prompt_(prompt),
      daemon_(new QTimer(this)) {
    setObjectName(QStringLiteral("hlp"));
    setAccessibleName(QStringLiteral("Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(1560), Twips(345));
    daemon_->setObjectName(QStringLiteral("daemon"));
    daemon_->setInterval(kDaemonInterval);
    daemon_->setSingleShot(true);
    // Closing ends a modal run too; the window is deleted either way.
    connect(daemon_, &QTimer::timeout, this, &QWidget::close);
}

void HelpLauncher::Load() {
    move(0, 0);
    try {
        platform_.StartProgram(HelpCommandLine(platform_.ProgramDirectory()));
    } catch (const PlatformError&) {
        prompt_.Message({kViewerNotStarted, AppTitle, MessageIcon::Exclamation, MessageButtons::Ok,
                         MessageAnswer::Ok});
    }
    // Outside the try block, so the launcher also goes away after a failed start.
    daemon_->start();
}

void ShowHelp(Platform& platform, Prompt& prompt, QWidget* owner, bool modal) {
    QPointer<HelpLauncher>& current = Current();
    if (current != nullptr) {
        current->raise();
        return;
    }
    auto* launcher = new HelpLauncher(platform, prompt, owner);
    // Recorded before Load, so that a request made during Load finds this launcher.
    current = launcher;
    launcher->Load();
    if (modal) {
        // The launcher is deleted once this returns and must not be used afterwards.
        launcher->exec();
    } else {
        launcher->show();
    }
}

HelpLauncher* OpenHelpLauncher() { return Current(); }

}  // namespace corvane
