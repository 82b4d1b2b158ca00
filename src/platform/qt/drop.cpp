// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on a window from a file manager, as Windows 3.1 programs took them from File
// Manager: anywhere on the window, its fields included, and only files on this machine.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/internal.h"

namespace lumari {

struct DropFiles {
  std::vector<std::string> paths;
};

namespace {

// The local files a drag carries; empty when it carries anything else.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

// Watches every widget of one dialog: a field's own taking of dropped text does not see files.
class DropTarget final : public QObject {
 public:
  static constexpr const char* kName = "lumari-drop-target";

  explicit DropTarget(DialogHost* host) : QObject(host->widget), host_(host) {
    setObjectName(kName);
    qApp->installEventFilter(this);
  }
  ~DropTarget() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != host_->widget) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    DropFiles files{LocalFiles(drop->mimeData())};
    // The files as they were offered when the drag came in: a drop from another program over X11
    // may find its data no longer to be had.
    if (type == QEvent::DragEnter) offered_ = files.paths;
    if (type == QEvent::Drop && files.paths.empty()) files.paths = offered_;
    if (files.paths.empty()) return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop && !host_->ended) host_->Send(WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
    return true;
  }

 private:
  DialogHost* host_;
  std::vector<std::string> offered_;
};

}  // namespace

void DragAcceptFiles(HWND hWnd, bool accept) {
  if (!hWnd || !hWnd->host || &hWnd->host->self != hWnd) return;
  QWidget* window = hWnd->host->widget;
  // Found by its name: the class has no meta-object of its own to be told apart by.
  delete window->findChild<QObject*>(DropTarget::kName, Qt::FindDirectChildrenOnly);
  window->setAcceptDrops(accept);
  if (accept) new DropTarget(hWnd->host);
}

unsigned DragQueryFile(HDROP drop, unsigned index, std::string* file) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFF) return static_cast<unsigned>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  if (file) *file = drop->paths[index];
  return static_cast<unsigned>(drop->paths[index].size());
}

}  // namespace lumari
