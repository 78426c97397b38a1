#include "widgets/DriveDirLists.h"

#include <QApplication>
#include <QDateTime>
#include <QStyle>
#include <algorithm>

namespace corvane {

namespace {

bool IsRoot(const std::string& dir) { return dir.size() <= 3 && dir.size() >= 2 && dir[1] == ':'; }

// "X:" for a root, the path itself otherwise: the form a name is joined to with one backslash.
std::string JoinBase(const std::string& dir) { return IsRoot(dir) ? dir.substr(0, 2) : dir; }

std::string RootOf(const std::string& drive) { return drive.substr(0, 2) + "\\"; }

}  // namespace

DosDriveList::DosDriveList(Platform& platform, QWidget* parent)
    : QComboBox(parent), platform_(platform) {
    setAccessibleName(QStringLiteral("Drive"));
    Refresh();
    SetDrive(platform_.CurrentDrive());
    connect(this, &QComboBox::currentIndexChanged, this, [this] { ShowCurrentMapping(); });
    ShowCurrentMapping();
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!quiet_ && index >= 0) Q_EMIT DriveChanged(itemData(index).toString().toStdString());
    });
}

void DosDriveList::ShowCurrentMapping() {
    const QString tip = itemData(currentIndex(), Qt::ToolTipRole).toString();
    setToolTip(tip);
    setAccessibleDescription(tip);
}

std::string DosDriveList::Drive() const { return currentData().toString().toStdString(); }

void DosDriveList::SetDrive(const std::string& drive) {
    if (drive.size() < 2) return;
    const QString want = QString::fromStdString(drive.substr(0, 2)).toUpper();
    const int i = findData(want);
    if (i < 0) return;
    quiet_ = true;
    setCurrentIndex(i);
    quiet_ = false;
}

void DosDriveList::Refresh() {
    const std::string keep = Drive();
    quiet_ = true;
    clear();
    for (const std::string& d : platform_.Drives()) {
        const QString name = QString::fromStdString(d);
        addItem(name.toLower(), name);
        // What the letter stands for, shown as a tooltip and read out: "c: [drive_c]".
        const std::string mapping = platform_.DriveMapping(d);
        if (!mapping.empty()) {
            const QString described = name.toLower() + QStringLiteral(" [") +
                                      QString::fromStdString(mapping) + QLatin1Char(']');
            setItemData(count() - 1, described, Qt::ToolTipRole);
            setItemData(count() - 1, described, Qt::AccessibleTextRole);
        }
    }
    quiet_ = false;
    if (!keep.empty()) SetDrive(keep);
}

DosDirList::DosDirList(Platform& platform, QWidget* parent)
    : QListWidget(parent), platform_(platform) {
    setAccessibleName(QStringLiteral("Directory"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, &DosDirList::OnActivated);
    connect(this, &QListWidget::itemActivated, this, &DosDirList::OnActivated);
    try {
        SetPath(platform_.CurrentDirectory(platform_.CurrentDrive()));
    } catch (const PlatformError&) {
        // An unreadable start directory leaves the list empty; the user picks a drive.
    }
}

void DosDirList::SetDrive(const std::string& drive) {
    if (!platform_.DriveReady(drive.substr(0, 2))) {
        throw PlatformError("drive not ready: " + drive.substr(0, 2));
    }
    SetPath(platform_.CurrentDirectory(drive.substr(0, 2)));
}

void DosDirList::SetPath(const std::string& requested) {
    std::string dir = requested;
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    if (dir.size() == 2) dir += '\\';
    // Changing the directory first: it raises for an unready drive or a missing directory, and
    // then the list keeps showing what it showed.
    platform_.ChangeDirectory(dir);

    std::vector<std::string> subdirs;
    const std::string base = JoinBase(dir);
    for (std::string e = platform_.FirstEntry(base + "\\*.*", MaskDirectoriesAndHidden); !e.empty();
         e = platform_.NextEntry()) {
        if (e == "." || e == "..") continue;
        subdirs.push_back(e);
    }
    std::vector<std::string> kept;
    for (const std::string& s : subdirs) {
        try {
            if ((platform_.FileAttributes(base + "\\" + s) & AttrDirectory) != 0) kept.push_back(s);
        } catch (const PlatformError&) {
            // An entry that vanished since the listing is simply not shown.
        }
    }
    std::sort(kept.begin(), kept.end());

    path_ = dir;
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The path from the root down to the directory, each level one step further in.
    std::vector<std::string> chain{RootOf(dir)};
    std::string::size_type pos = 3;
    while (pos < dir.size()) {
        const auto next = dir.find('\\', pos);
        const auto end = next == std::string::npos ? dir.size() : next;
        chain.push_back(dir.substr(0, end));
        pos = end + 1;
    }
    int depth = 0;
    for (const std::string& p : chain) {
        const std::string label = depth == 0 ? p : p.substr(p.rfind('\\') + 1);
        auto* item = new QListWidgetItem(
            open, QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(label).toLower());
        item->setData(Qt::UserRole, QString::fromStdString(p));
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(p));
        addItem(item);
        ++depth;
    }
    setCurrentRow(count() - 1);
    for (const std::string& s : kept) {
        const std::string p = base + "\\" + s;
        auto* item = new QListWidgetItem(
            closed, QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(s).toLower());
        item->setData(Qt::UserRole, QString::fromStdString(p));
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(p));
        addItem(item);
    }
    Q_EMIT PathChanged(path_);
}

void DosDirList::keyboardSearch(const QString& search) {
    // The rows are indented by their depth: the typed letters are matched against the names,
    // from the row after the current one, the way a list of plain names is searched.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastKeyTime_ > QApplication::keyboardInputInterval()) typed_.clear();
    lastKeyTime_ = now;
    const bool again = typed_.isEmpty() || typed_ == search;
    typed_ = again ? search : typed_ + search;
    const int rows = count();
    if (rows == 0) return;
    const int from = currentRow() < 0 ? 0 : currentRow();
    for (int step = again ? 1 : 0; step <= rows; ++step) {
        const int row = (from + step) % rows;
        const QString name = item(row)->text().trimmed();
        if (name.startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            scrollToItem(item(row));
            return;
        }
    }
}

void DosDirList::OnActivated(QListWidgetItem* item) {
    if (item == nullptr) return;
    const std::string p = item->data(Qt::UserRole).toString().toStdString();
    if (p == path_) return;
    try {
        SetPath(p);
    } catch (const PlatformError&) {
        // A directory that vanished since it was listed: show the list as it is now.
        try {
            SetPath(path_);
        } catch (const PlatformError&) {
        }
    }
}

}  // namespace corvane
