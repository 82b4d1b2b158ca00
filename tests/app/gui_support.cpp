// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_support.h"

#include <QPointer>
#include <QTest>

#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/lumari.h"
#include "platform/qt/inspect.h"
#include "res/resources.h"

namespace lumari::gui {

namespace fs = std::filesystem;

// Each fixture gets a folder named from the process id and a running count, such as "lg4321-2" for
// the second fixture of process 4321. The count separates tests in one run, and the pid separates
// runs going on at once.
ProfileFixture::ProfileFixture(const std::string& ini) {
  // Short, so that picked paths stay within the pickers' 79 characters.
  static int count = 0;
  dir_ = fs::temp_directory_path() / ("lg" + std::to_string(getpid()) + "-" + std::to_string(++count));
  // Clearing first means a folder left by an earlier process with the same id starts empty.
  fs::remove_all(dir_);
  fs::create_directories(dir());
  // The 1 overwrites the variable, so each fixture replaces the previous test's config folder.
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  // Binary mode keeps the "\r\n" line ends of the default text exactly as written.
  if (!ini.empty()) std::ofstream(iniFile(), std::ios::binary) << ini;
}

// Removing the whole tree takes the INI and anything else the program wrote there with it.
ProfileFixture::~ProfileFixture() { fs::remove_all(dir_); }

// Reads in binary so that "\r\n" comes back unchanged for tests that search for a whole line.
std::string ProfileFixture::ReadIni() const {
  std::ifstream in(iniFile(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {
// The object name marks OnNextModal's poll timers, so RunMainWindow can find and delete any that
// never fired.
const QString kModalWatch = QStringLiteral("lumari-next-modal-watch");
}  // namespace

// The timers fire only while something runs the event loop, which here is `start` or DialogBox.
// The ready poll, the script and the watchdog therefore all run inside that modal loop, and the
// function returns once the main dialog has ended.
LRESULT RunMainWindow(const std::function<void(HWND)>& script, const std::function<LRESULT()>& start) {
  // The script runs once the main window is shown and active, after a first-run About box.
  auto* ready = new QTimer;
  QObject::connect(ready, &QTimer::timeout, [ready, script] {
    // More than one open dialog means a first-run box is still up above the main window, so the
    // poll keeps waiting.
    if (OpenDialogWindows().size() != 1 || !WidgetOf(OpenDialogWindows().front())->isVisible()) return;
    ready->stop();
    // deleteLater, since the timer is still inside its own timeout slot.
    ready->deleteLater();
    HWND main = OpenDialogWindows().front();
    WidgetOf(main)->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(main), kWaitMs));
    script(main);
    // Ending the main dialog with 99 when the script left it open lets DialogBox return instead of
    // waiting for a user.
    if (!OpenDialogWindows().empty() && !DialogEnded(OpenDialogWindows().front())) EndDialog(main, 99);
  });
  ready->start(5);
  // Nothing a test forgets to close may hang the run.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "a window was left open";
    for (HWND dialog : OpenDialogWindows()) EndDialog(dialog, -2);
    // A Qt modal widget that is no dialog window is closed directly, so its own loop returns too.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  watchdog.start(120000);
  const LRESULT result = start ? start() : DialogBox(LumariInstance(), "LUMARI", nullptr, LUMARIDLGPROC);
  // A watch for a box that never came must not answer a box of the next test.
  for (QTimer* poll : qApp->findChildren<QTimer*>(kModalWatch, Qt::FindDirectChildrenOnly)) delete poll;
  return result;
}

// Polls every 5 ms, parented to qApp so the timer outlives the caller's scope, and fires `action`
// once at most. Call it before the step that opens the box, since that step usually runs the box
// modally and returns only after it closed.
void OnNextModal(const std::function<void(QWidget*)>& action) {
  auto* poll = new QTimer(qApp);
  poll->setObjectName(kModalWatch);
  // Tracked, not compared by address: a box may take the place of a closed one on the stack.
  QPointer<QWidget> before = QApplication::activeModalWidget();
  QObject::connect(poll, &QTimer::timeout, [poll, before, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == before || !modal->isVisible() || !modal->isActiveWindow()) return;
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start(5);
}

// QTest::qWaitFor keeps processing events between checks, so the state can come about while it
// waits.
bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }

// All three conditions are needed: keys sent to QGuiApplication::focusWindow() reach `widget` only
// when the platform's focus window is its top-level window too.
bool Focus(QWidget* widget) {
  widget->activateWindow();
  widget->setFocus(Qt::OtherFocusReason);
  return WaitUntil([widget] {
    return widget->isActiveWindow() && widget->hasFocus() &&
           QGuiApplication::focusWindow() == widget->window()->windowHandle();
  });
}

void TypeInto(HWND dialog, int id, const std::string& text, bool enter) {
  auto* edit = qobject_cast<QLineEdit*>(Control(dialog, id));
  edit->setFocus();
  // Selecting all first makes the typed text replace the field's old content.
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(text));
  if (enter) QTest::keyClick(edit, Qt::Key_Return);
}

// Each poll looks only at the topmost dialog. Only a dialog holding the kMessageBoxTextId control
// counts as a message box, and the DialogEnded check keeps a box that is closing from being noted
// twice. poll_ is a member, so answering stops when the object dies.
MessageBoxAnswerer::MessageBoxAnswerer(int answer) {
  QObject::connect(&poll_, &QTimer::timeout, [this, answer] {
    HWND top = OpenDialogWindows().back();
    if (GetDlgItem(top, kMessageBoxTextId) == nullptr || DialogEnded(top)) return;
    said.push_back(WidgetOf(top)->windowTitle().toStdString() + ": " + MessageText());
    EndDialog(top, answer);
  });
  poll_.start(5);
}

std::vector<std::string> ChooseFromControlMenu(HWND hDlg, const std::string& item,
                                               const std::function<void(QWidget* menu)>& whileOpen) {
  std::vector<std::string> shown;
  auto* poll = new QTimer(qApp);
  // `shown` is captured by reference. This is valid because the menu opens and is handled while
  // the Alt+Space key click below is still being processed.
  QObject::connect(poll, &QTimer::timeout, [poll, &shown, item, whileOpen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    if (whileOpen) whileOpen(menu);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      const std::string text = action->text().toStdString();
      // Entries read, for example, "&Restore (grey)", "-", "&Close".
      shown.push_back(action->isSeparator() ? "-" : text + (action->isEnabled() ? "" : " (grey)"));
      if (text == item) chosen = action;
    }
    if (!chosen) {
      ADD_FAILURE() << "no item " << item << " on the Control menu";
      menu->close();
      return;
    }
    // Choosing through the active action and Return triggers the item as the keyboard user would.
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll->start(5);
  // Alt+Space is a key of the active window.
  WidgetOf(hDlg)->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(hDlg), kWaitMs));
  QTest::keyClick(WidgetOf(hDlg), Qt::Key_Space, Qt::AltModifier);
  // A non-empty list means the poll ran and already scheduled its own deletion.
  if (!shown.empty()) return shown;
  ADD_FAILURE() << "Alt+Space opened no Control menu";
  // Reached only when the poll never fired, so it is deleted here rather than by itself.
  delete poll;
  return shown;
}

QWidget* Control(HWND hDlg, int id) {
  HWND control = GetDlgItem(hDlg, id);
  return control ? WidgetOf(control) : nullptr;
}

std::string MessageText() {
  if (OpenDialogWindows().empty()) return {};
  // The last open dialog is the innermost box; its text is read up to 4096 characters.
  return GetDlgItemText(OpenDialogWindows().back(), kMessageBoxTextId, 4096);
}

std::string Screenshot(QWidget* widget, const std::string& name) {
  const fs::path dir = fs::path(LUMARI_BUILD_DIR) / "screenshots";
  // Creating the folder each time lets the first screenshot of a run succeed; a second picture
  // with the same name replaces the first.
  fs::create_directories(dir);
  const fs::path file = dir / (name + ".png");
  widget->grab().save(QString::fromStdString(file.string()));
  return file.string();
}

namespace {

// The part of a control that shows something: a check box's mark and caption, a label's text,
// the whole of anything else.
// Where a control lies in its dialog, whatever group box holds it.
QRect PlaceInDialog(QWidget* widget) { return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()}; }

// For check and radio buttons the ink is indicator, spacing and caption. Its height is the larger
// of indicator and line height, centred in the box. With a box at y 10 and 20 high, a 13 px
// indicator and a 16 px line, that gives height 16 at y 12. Push buttons take the whole box.
QRect InkRect(QWidget* widget) {
  const QFontMetrics metrics(widget->font());
  const QRect box = PlaceInDialog(widget);
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !qobject_cast<QPushButton*>(widget)) {
    const bool check = qobject_cast<QCheckBox*>(widget) != nullptr;
    QStyleOptionButton option;
    option.initFrom(button);
    const int indicator = widget->style()->pixelMetric(
        check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, &option, widget);
    const int spacing = widget->style()->pixelMetric(
        check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, &option, widget);
    const int height = std::max(indicator, metrics.height());
    return {box.x(), box.y() + (box.height() - height) / 2,
            indicator + spacing + metrics.size(Qt::TextShowMnemonic, button->text()).width(), height};
  }
  if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
    // The width is capped at the box, since a longer text wraps; heightForWidth then gives the
    // height of the wrapped lines.
    const int width = std::min(box.width(), metrics.horizontalAdvance(label->text()));
    const int x = label->alignment() & Qt::AlignRight     ? box.right() + 1 - width
                  : label->alignment() & Qt::AlignHCenter ? box.x() + (box.width() - width) / 2
                                                          : box.x();
    return {x, box.y(), width, label->heightForWidth(box.width())};
  }
  return box;
}

}  // namespace

// Push buttons need 8 px beyond their caption and group titles 16 px. Every other control must
// hold its ink within its place. Overlap is then checked on ink, not on whole boxes, so generous
// control sizes do not count as overlaps.
void ExpectCaptionsFitAndNothingOverlaps(HWND hDlg) {
  std::vector<QWidget*> placed;
  for (HWND control : DialogControls(hDlg)) {
    QWidget* widget = WidgetOf(control);
    const std::string name = std::to_string(ControlId(control)) + " \"" + std::string(ControlClass(control)) + "\"";
    const QFontMetrics metrics(widget->font());
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
      EXPECT_LE(metrics.size(Qt::TextShowMnemonic, push->text()).width() + 8, widget->width()) << name;
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      EXPECT_LE(metrics.horizontalAdvance(group->title()) + 16, widget->width()) << name;
    } else {
      const QRect ink = InkRect(widget);
      EXPECT_TRUE(PlaceInDialog(widget).contains(ink)) << name << " needs " << ink.width() << "x" << ink.height()
                                                       << " in " << widget->width() << "x" << widget->height();
    }
    // Frames hold other controls by design.
    if (!qobject_cast<QGroupBox*>(widget) && ControlStyle(control) != 0x50000007) placed.push_back(widget);
  }
  // Each unordered pair is checked once: n placed controls give n(n-1)/2 checks.
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_FALSE(InkRect(placed[i]).intersects(InkRect(placed[j])))
          << placed[i]->metaObject()->className() << " at " << PlaceInDialog(placed[i]).x() << ","
          << PlaceInDialog(placed[i]).y() << " and " << placed[j]->metaObject()->className() << " at "
          << PlaceInDialog(placed[j]).x() << "," << PlaceInDialog(placed[j]).y();
}

}  // namespace lumari::gui
