#pragma once

#include <QSize>

class QFileDialog;

namespace pq {

// Where the desktop offers no file dialog of its own, Qt's opens too small
// for its Chinese texts: the folder path and the side bar's places ("计算机")
// are cut short.
inline constexpr QSize kFileDialogRoom{820, 520};
inline constexpr int kFileDialogSideBarWidth = 150;

// Gives `dialog` a size and a side bar where those read whole; a dialog the
// desktop draws is left as it is.
void giveFileDialogRoom(QFileDialog &dialog);

}  // namespace pq
