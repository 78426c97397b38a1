#pragma once

// The drive list and the directory list: the DOS view of the platform layer as the user sees it.
// The drive list shows the drives of the drive table; the directory list shows the path from the
// root to the current directory, then that directory's subdirectories (hidden ones included).

#include <QComboBox>
#include <QListWidget>
#include <string>

#include "platform/Platform.h"

namespace corvane {

class DosDriveList : public QComboBox {
    Q_OBJECT
public:
    DosDriveList(Platform& platform, QWidget* parent = nullptr);
    // "X:" of the selected drive.
    std::string Drive() const;
    // Selects drive ("X:" or any path starting with it) without emitting DriveChanged.
    void SetDrive(const std::string& drive);
    // Re-reads the drive table.
    void Refresh();
Q_SIGNALS:
    // The user picked another drive ("X:").
    void DriveChanged(const std::string& drive);

private:
    // The selected drive's mapping as the box's own tooltip and description.
    void ShowCurrentMapping();
    Platform& platform_;
    bool quiet_ = false;
};

class DosDirList : public QListWidget {
    Q_OBJECT
public:
    DosDirList(Platform& platform, QWidget* parent = nullptr);
    // The directory shown: "X:\" for a root, "X:\DIR\SUB" otherwise.
    std::string Path() const { return path_; }
    // Shows dir and makes it its drive's current directory; raises PlatformError when the drive
    // is not ready or dir cannot be read, and then keeps showing what it showed.
    void SetPath(const std::string& dir);
    // Shows the current directory of drive ("X:"); raises like SetPath.
    void SetDrive(const std::string& drive);
    // Type-ahead: the next row whose name starts with the letters typed; Enter opens it.
    void keyboardSearch(const QString& search) override;
Q_SIGNALS:
    void PathChanged(const std::string& path);

private:
    QString typed_;
    qint64 lastKeyTime_ = 0;
    void OnActivated(QListWidgetItem* item);
    Platform& platform_;
    std::string path_;
};

}  // namespace corvane
