/*
 * Builds the dialog that asks where an archived file goes, and runs the archive from its Ok
 * button. The constructor creates the controls, fills both lists and only then connects the drive
 * list, Ok and Cancel to their handlers. From there a new drive moves the directory list, New
 * folder extends it, and Ok reads the directory list and the Move button. Ok either archives the
 * one source file itself or, once a count is set, merely records the choice. The two free
 * functions at the end wrap construction, the modal run and reading the result.
 */
#include "fileops/ui/CopyDestDialog.h"

#include <QGroupBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

#include "fileops/Archive.h"
#include "platform/AppTitle.h"
#include "widgets/DesktopKit.h"
#include "widgets/DriveDirLists.h"
#include "widgets/ResizeScaler.h"
#include "widgets/WindowButtons.h"

namespace corvane {

namespace {

constexpr int DialogWidthTwips = 5160;
// One line more than the controls take: the file being archived is named below them.
constexpr int DialogHeightTwips = 3480;

std::string DriveFailedMessage(const std::string& drive, const std::string& reason) {
    return "Unable to read drive " + drive + "\r" + reason;
}

}  // namespace

// The platform and prompt are held by reference and must outlive the dialog. The source is stored
// as the archive result from the start, so a dialog closed without archiving returns it unchanged.
CopyDestDialog::CopyDestDialog(const std::string& source, Platform& platform, Prompt& prompt,
                               QWidget* mainWindow)
    : QDialog(mainWindow), platform_(platform), prompt_(prompt), archiveResult_(source) {
    // A title bar without buttons; a close request the window manager still sends (Alt+F4)
    // rejects the dialog, as Cancel does.
    ShowNoWindowButtons(this);
    setWindowTitle(QString::fromUtf8(AppTitle));
    setAccessibleName(QString::fromUtf8(AppTitle));
    setObjectName(QStringLiteral("frmCopyDest"));
    setFixedSize(Twips(DialogWidthTwips), Twips(DialogHeightTwips));
    // Light grey on a light palette; a dark palette keeps its own window colour, which its texts
    // stand out from.
    if (!IsDarkPalette(palette())) {
        QPalette grey = palette();
        grey.setColor(QPalette::Window, QColor(192, 192, 192));
        setPalette(grey);
    }
    setAutoFillBackground(true);

    drive1_ = new DosDriveList(platform_, this);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->setGeometry(TwipsRect(240, 240, 2415, 315));

    dir1_ = new DosDirList(platform_, this);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setGeometry(TwipsRect(2880, 240, 2055, 2055));

    frmOpt_ = new QGroupBox(QStringLiteral("Options"), this);
    frmOpt_->setObjectName(QStringLiteral("frmOpt"));
    frmOpt_->setAccessibleName(QStringLiteral("Options"));
    frmOpt_->setGeometry(TwipsRect(240, 720, 2415, 1575));

    // Both radio buttons are children of the group box: their positions count from its corner, and
    // Qt keeps just one of them checked. That is why reading the Move button alone is enough to
    // know the choice.
    optCopy_ = new QRadioButton(QStringLiteral("Copy"), frmOpt_);
    optCopy_->setObjectName(QStringLiteral("optCopy"));
    optCopy_->setAccessibleName(QStringLiteral("Copy"));
    optCopy_->setGeometry(TwipsRect(120, 360, 855, 255));
    optCopy_->setChecked(true);

    optMove_ = new QRadioButton(QStringLiteral("Move"), frmOpt_);
    optMove_->setObjectName(QStringLiteral("optMove"));
    optMove_->setAccessibleName(QStringLiteral("Move"));
    optMove_->setGeometry(TwipsRect(120, 720, 855, 255));

    cmdOk_ = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk_->setObjectName(QStringLiteral("cmdOk"));
    cmdOk_->setAccessibleName(QStringLiteral("Ok"));
    cmdOk_->setGeometry(TwipsRect(3600, 2520, 1335, 375));
    cmdOk_->setDefault(true);

    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAccessibleName(QStringLiteral("Cancel"));
    cmdCancel_->setGeometry(TwipsRect(240, 2520, 1335, 375));
    // Without auto-default, focus on this button does not take the default role from Ok.
    cmdCancel_->setAutoDefault(false);

    // The file being archived, named whole or with its middle cut, and read out with the dialog.
    fileLabel_ =
        new ElidedLabel(QStringLiteral("Archiving ") + QString::fromStdString(source), this);
    fileLabel_->setObjectName(QStringLiteral("lblFile"));
    fileLabel_->setGeometry(TwipsRect(240, 3000, 4695, 285));
    setAccessibleDescription(fileLabel_->text());

    newFolder_ = new QPushButton(QStringLiteral("&New folder\u2026"), this);
    newFolder_->setObjectName(QStringLiteral("cmdNewFolder"));
    newFolder_->setAccessibleName(QStringLiteral("New folder"));
    newFolder_->setGeometry(TwipsRect(1695, 2520, 1785, 375));
    newFolder_->setAutoDefault(false);
    connect(newFolder_, &QPushButton::clicked, this, &CopyDestDialog::OnNewFolder);

    // Each call links one pair, so the second widget of a call must be the first of the next. Left
    // to creation order, New folder would come last, after Cancel.
    QWidget::setTabOrder(drive1_, dir1_);
    QWidget::setTabOrder(dir1_, newFolder_);
    QWidget::setTabOrder(newFolder_, optCopy_);
    QWidget::setTabOrder(optCopy_, optMove_);
    QWidget::setTabOrder(optMove_, cmdOk_);
    QWidget::setTabOrder(cmdOk_, cmdCancel_);

    // The lists start on the process's current drive and directory.
    try {
        // The drive is set before its directory is asked for: if that second query throws, the
        // drive list already has its drive.
        const std::string drive = platform_.CurrentDrive();
        drive1_->SetDrive(drive);
        dir1_->SetPath(platform_.CurrentDirectory(drive));
    } catch (const std::exception&) {
        // An unreadable current directory: the lists show what they could read.
    }

    new FocusRing(this);
    // Connected after the lists have their starting values, so setting those above cannot run
    // OnDriveChanged on a half-built dialog.
    connect(drive1_, &DosDriveList::DriveChanged, this, &CopyDestDialog::OnDriveChanged);
    connect(cmdOk_, &QPushButton::clicked, this, &CopyDestDialog::OnOk);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Half the difference in size is added to the main window's corner: a main window at left 100
    // and 800 wide puts a dialog 300 wide at 100 + 500 / 2 = 350. Without a main window no
    // position is set here.
    if (mainWindow != nullptr) {
        const QRect main = mainWindow->frameGeometry();
        move(main.left() + (main.width() - width()) / 2,
             main.top() + (main.height() - height()) / 2);
    }
}

void CopyDestDialog::OnDriveChanged(const std::string& drive) {
    try {
        dir1_->SetDrive(drive);
    } catch (const std::exception& e) {
        prompt_.Message({DriveFailedMessage(drive, e.what()), AppTitle, MessageIcon::None,
                         MessageButtons::Ok, MessageAnswer::Ok});
        // The directory list still shows its old directory; the drive list follows it.
        drive1_->SetDrive(dir1_->Path());
    }
}

void CopyDestDialog::OnNewFolder() {
    const std::string parent = dir1_->Path();
    // A dismissed prompt gives no value and ends quietly; an empty text is a value and goes on to
    // the refusal below.
    const auto answer =
        prompt_.Input({"Name of the new folder in " + parent + " :", AppTitle, std::string()});
    if (!answer) return;
    std::string name = *answer;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    // Tested after the outer spaces are gone, so an answer of spaces alone counts as empty and "
    // .. " is refused like "..". Separators are refused too, which keeps the new folder directly
    // inside the parent. The message quotes the answer as it was typed.
    const bool usable = !name.empty() && name != "." && name != ".." &&
                        name.find_first_of("\\/:*?\"<>|") == std::string::npos;
    if (!usable) {
        prompt_.Message({"\"" + *answer + "\" cannot be the name of a folder.", AppTitle,
                         MessageIcon::Exclamation});
        return;
    }
    // Named as the DOS view names everything.
    for (char& c : name) {
        // Only the letters a to z change; other bytes, such as those of accented letters in UTF-8,
        // stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // A path of at most three characters is a drive root that already ends in a backslash, so only
    // its drive part is kept: "C:\" and "NEW" give "C:\NEW", while "C:\DATA" gives "C:\DATA\NEW".
    const std::string dir = (parent.size() <= 3 ? parent.substr(0, 2) : parent) + "\\" + name;
    try {
        // Created before it is shown: when creation throws, the directory list stays on the
        // parent.
        platform_.CreateDirectory(dir);
        dir1_->SetPath(dir);
    } catch (const std::exception& e) {
        prompt_.Message({"The folder " + dir + " could not be made: " + e.what(), AppTitle,
                         MessageIcon::Exclamation});
    }
}

void CopyDestDialog::OnOk() {
    // With a count above zero nothing is archived here; the caller gets the directory and the Move
    // flag through Choice().
    if (manyFiles_ > 0) {
        choice_ = ArchiveChoice{dir1_->Path(), optMove_->isChecked()};
        accept();
        return;
    }
    // The result still holds the source at this point, as it is overwritten only right before the
    // dialog closes. No outcome leaves it intact, so Ok can be pressed again with another
    // directory.
    const std::optional<std::string> outcome =
        PerformArchive(archiveResult_, dir1_->Path(), optMove_->isChecked(), platform_, prompt_);
    if (!outcome) return;
    archiveResult_ = *outcome;
    accept();
}

std::string AskArchiveDestination(const std::string& source, Platform& platform, Prompt& prompt,
                                  QWidget* mainWindow) {
    CopyDestDialog dialog(source, platform, prompt, mainWindow);
    // The exec() code is not needed: the returned text differs from the source only once the
    // archive was done.
    dialog.exec();
    return dialog.ArchiveResult();
}

std::optional<ArchiveChoice> AskArchiveChoice(int count, Platform& platform, Prompt& prompt,
                                              QWidget* mainWindow) {
    // No single source applies here, hence the empty one. The count must be set before exec(),
    // since OnOk chooses its branch by it.
    CopyDestDialog dialog(std::string(), platform, prompt, mainWindow);
    dialog.ChooseForMany(count);
    dialog.exec();
    return dialog.Choice();
}

}  // namespace corvane
