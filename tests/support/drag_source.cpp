// SPDX-License-Identifier: GPL-3.0-or-later
// A file manager's part in a drop: a window titled "drag-source" that starts a drag of the files
// named on its command line when pressed. Its exit status says whether the drop was taken.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class Source final : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* files = new QMimeData;
    files->setUrls(urls_);
    drag->setMimeData(files);
    QApplication::exit(drag->exec(Qt::CopyAction) == Qt::CopyAction ? 0 : 1);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
  Source source(urls);
  source.setWindowTitle(QStringLiteral("drag-source"));
  source.setGeometry(600, 500, 200, 150);
  source.show();
  return QApplication::exec();
}
