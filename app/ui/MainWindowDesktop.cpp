// The main window's side that fits it to the desktop: File, Go to Folder and folders named on
// the command line, the folder and options kept for the next start, colours that follow a dark
// palette, and the focus mark.

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMenuBar>

#include "app/core/FolderMemory.h"
#include "app/core/Settings.h"
#include "app/ui/MainWindow.h"
#include "platform/AppTitle.h"
#include "widgets/DesktopKit.h"

namespace corvane {

namespace {

const char* const kGoToFolderPrompt =
    "Folder to search: a DOS path (C:\\WINDOWS) or a path of this system (/home/ann/lib)";

const QColor kBlue(0, 0, 255);
const QColor kGrey(192, 192, 192);
const QColor kDarkRed(192, 0, 0);
// The status line's red, lightened for a dark strip.
const QColor kLightRed(255, 128, 128);

void SetColours(QWidget* w, const QColor& text, const QColor* window = nullptr) {
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        p.setColor(role, text);
    }
    if (window != nullptr) p.setColor(QPalette::Window, *window);
    w->setPalette(p);
}

}  // namespace

void MainWindow::BuildDesktopParts() {
    QMenu* file = findChild<QMenu*>(QStringLiteral("mnuFile"));
    auto* go = new QAction(QStringLiteral("&Go to Folder\u2026"), this);
    go->setObjectName(QStringLiteral("menugoto"));
    go->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(go, &QAction::triggered, this, &MainWindow::GoToFolderCommand);
    QAction* first = file->actions().isEmpty() ? nullptr : file->actions().first();
    file->insertAction(first, go);
    file->insertSeparator(first);
    new FocusRing(this);
}

void MainWindow::GoToFolderCommand() {
    const auto answer = prompt_.Input({kGoToFolderPrompt, AppTitle, dir1_->Path()});
    if (!answer || answer->empty()) return;
    GoToFolderText(*answer);
}

bool MainWindow::GoToFolderText(const std::string& text) {
    const std::string previous = dir1_->Path();
    std::string dos;
    try {
        dos = ResolveFolder(platform_, text, QDir::currentPath().toStdString());
        dir1_->SetPath(dos);
    } catch (const PlatformError& e) {
        try {
            // The platform's current directory follows what the list shows, as before.
            if (!previous.empty()) platform_.ChangeDirectory(previous);
        } catch (const PlatformError&) {
        }
        prompt_.Message({e.what(), AppTitle, MessageIcon::Exclamation});
        return false;
    }
    drive1_->SetDrive(dos);
    return true;
}

void MainWindow::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

std::string MainWindow::RememberedPath() {
    return RememberedFilePath(settings_->SettingsFilePath());
}

void MainWindow::ApplyRemembered() {
    const RememberedState state = ReadRemembered(platform_, RememberedPath());
    if (state.dlls) chkdll_->setChecked(*state.dlls);
    if (state.duplicates) chkdups_->setChecked(*state.duplicates);
    if (state.searchDirs) chkrecurse_->setChecked(*state.searchDirs);
    if (state.templateText) {
        chkother_->setChecked(true);  // shows the template field, as a click does
        txtother_->setText(QString::fromStdString(*state.templateText));
    }
    if (state.folder) {
        try {
            dir1_->SetPath(*state.folder);
            drive1_->SetDrive(*state.folder);
        } catch (const PlatformError&) {
            // A folder that is gone: the start-up folder stays.
        }
    }
}

void MainWindow::SaveRemembered() {
    RememberedState state;
    // The folder is the one last searched; between searches it stays as the file has it.
    if (searching_ && !dir1_->Path().empty()) {
        state.folder = dir1_->Path();
    } else {
        state.folder = ReadRemembered(platform_, RememberedPath()).folder;
    }
    state.dlls = chkdll_->isChecked();
    state.duplicates = chkdups_->isChecked();
    state.searchDirs = chkrecurse_->isChecked();
    if (chkother_->isChecked() && !txtother_->text().isEmpty()) {
        state.templateText = txtother_->text().toStdString();
    }
    try {
        WriteRemembered(platform_, RememberedPath(), state);
    } catch (const PlatformError&) {
        // Only a convenience: a program directory that cannot be written keeps nothing.
    }
}

void MainWindow::ApplyPaletteColours() {
    const QPalette app = QApplication::palette();
    QWidget* texts[] = {heading_,  files_,      chkdll_,     chkdups_,    chkother_, chkrecurse_,
                        cmdstart_, command3d2_, command3d1_, command3d3_, command1_};
    if (!IsDarkPalette(app)) {
        // The program's own colours: blue texts, a grey strip with a dark red hint.
        for (QWidget* w : texts) SetColours(w, kBlue);
        SetColours(info_, kDarkRed, &kGrey);
        SetColours(label1_, app.color(QPalette::WindowText), &kGrey);
        return;
    }
    // On a dark palette the texts are the palette's own; the strip is the palette's window
    // colour, its hint a light red wherever that stays legible.
    for (QWidget* w : texts) {
        const QColor base =
            app.color(qobject_cast<QAbstractScrollArea*>(w) != nullptr ? QPalette::Base
                      : qobject_cast<QPushButton*>(w) != nullptr       ? QPalette::Button
                                                                       : QPalette::Window);
        SetColours(w, LegibleOn(base, app.color(QPalette::Text), app.color(QPalette::WindowText)));
    }
    const QColor strip = app.color(QPalette::Window);
    SetColours(info_, LegibleOn(strip, kLightRed, app.color(QPalette::WindowText)), &strip);
    SetColours(label1_, LegibleOn(strip, app.color(QPalette::WindowText), Qt::white), &strip);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange && info_ != nullptr) {
        ApplyPaletteColours();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace corvane
