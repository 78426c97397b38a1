#pragma once

// frmCopyDest: the modal dialog in which the user picks the directory a found file is copied or
// moved to. Ok performs the archive (PerformArchive) and closes the dialog, or keeps it open
// after a refusal or a failed copy; Cancel closes it with nothing done.

#include <QDialog>
#include <optional>
#include <string>

#include "fileops/ListActions.h"
#include "platform/Platform.h"
#include "platform/Prompt.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace corvane {

class DosDirList;
class DosDriveList;

class CopyDestDialog : public QDialog {
    Q_OBJECT
public:
    // Laid out and captioned, Copy selected, the directory list on the process's current
    // directory, centred over mainWindow (when given).
    CopyDestDialog(const std::string& source, Platform& platform, Prompt& prompt,
                   QWidget* mainWindow = nullptr);

    // "C" or "M" followed by the destination file once the file was archived; the source
    // unchanged until then, and after Cancel.
    const std::string& ArchiveResult() const { return archiveResult_; }

    // For count files at once: Ok only takes the destination and Copy or Move, which Choice()
    // then gives; each file is archived afterwards on its own.
    void ChooseForMany(int count) { manyFiles_ = count; }
    const std::optional<ArchiveChoice>& Choice() const { return choice_; }

    DosDriveList* Drive1() const { return drive1_; }
    DosDirList* Dir1() const { return dir1_; }
    QGroupBox* FrmOpt() const { return frmOpt_; }
    QRadioButton* OptCopy() const { return optCopy_; }
    QRadioButton* OptMove() const { return optMove_; }
    QPushButton* CmdOk() const { return cmdOk_; }
    QPushButton* CmdCancel() const { return cmdCancel_; }
    // "New folder...": asks for a name and makes that folder in the one Dir1 shows, then shows it.
    QPushButton* CmdNewFolder() const { return newFolder_; }
    // The line naming the file being archived.
    QLabel* FileLabel() const { return fileLabel_; }

private:
    void OnDriveChanged(const std::string& drive);
    void OnOk();
    void OnNewFolder();

    Platform& platform_;
    Prompt& prompt_;
    std::string archiveResult_;
    int manyFiles_ = 0;
    std::optional<ArchiveChoice> choice_;
    DosDriveList* drive1_;
    DosDirList* dir1_;
    QGroupBox* frmOpt_;
    QRadioButton* optCopy_;
    QRadioButton* optMove_;
    QPushButton* cmdOk_;
    QPushButton* cmdCancel_;
    QPushButton* newFolder_ = nullptr;
    QLabel* fileLabel_ = nullptr;
};

// Shows frmCopyDest for source modally over mainWindow and returns its ArchiveResult.
std::string AskArchiveDestination(const std::string& source, Platform& platform, Prompt& prompt,
                                  QWidget* mainWindow);

// Shows frmCopyDest once for count files and returns the destination and Copy or Move chosen;
// nothing after Cancel.
std::optional<ArchiveChoice> AskArchiveChoice(int count, Platform& platform, Prompt& prompt,
                                              QWidget* mainWindow);

}  // namespace corvane
