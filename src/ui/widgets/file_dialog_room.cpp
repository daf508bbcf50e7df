#include "ui/widgets/file_dialog_room.h"

#include <QFileDialog>
#include <QSplitter>

namespace pq {

void giveFileDialogRoom(QFileDialog &dialog) {
  dialog.resize(dialog.sizeHint().expandedTo(kFileDialogRoom));
  // The side bar and the file list share Qt's own splitter of the dialog.
  if (auto *split = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
    split->setSizes({kFileDialogSideBarWidth, dialog.width() - kFileDialogSideBarWidth});
}

}  // namespace pq
