// Showing a file or a folder in the desktop's file manager.
#pragma once

#include <QString>

namespace vesh::platform {

// Opens the file's folder in the file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems on the session bus). When no file
// manager answers, the folder is opened with xdg-open instead. Returns at
// once; the file manager is asked in the background.
void revealFile(const QString& path);

// Opens the folder itself in the file manager (ShowFolders), else with
// xdg-open. Returns at once, like revealFile.
void showFolder(const QString& path);

}  // namespace vesh::platform
