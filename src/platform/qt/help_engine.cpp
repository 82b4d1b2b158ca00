// SPDX-License-Identifier: GPL-3.0-or-later
// The help engine as Windows 3.1 had it: a "Lumari Help" window with its menus and the buttons
// Contents, Search, Back and History; one topic at a time; jumps in green with a solid
// underline, definitions that pop up with a dotted one; a Search dialog of keywords and a
// History of the topics seen. The help file is HTML: each <h2> with an anchor "context-N" starts
// the topic of context number N, "popup-NAME" a definition; <!-- keywords: a; b --> lists a
// topic's keywords.
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "platform/environment.h"
#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "platform/qt/help_engine.h"
#include "platform/qt/help_topic.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

// Where the help window was, in WINHELP.INI as the Windows help engine keeps it: "[x,y,width,height,0]".
constexpr std::string_view kHelpPlaceFile = "WINHELP.INI";
constexpr std::string_view kHelpPlaceSection = "Windows Help";
constexpr std::string_view kHelpPlaceKey = "M_WindowPosition";
// A window that opens without a place of its own.
constexpr QSize kFirstSize(560, 480);
constexpr int kSmallestSide = 100;
constexpr QSize kHistorySize(220, 240);
// Bookmarks, "1" to "9", each "ANCHOR NAME", in WINHELP.INI too.
constexpr std::string_view kBookmarkSection = "Lumari Help Bookmarks";
constexpr int kMostBookmarks = 9;

const QColor kJump(0, 128, 0);

struct Topic {
  QString anchor;  // "contents", "context-N" or "popup-NAME"
  QString title;
  QString html;
  QStringList keywords;
};

// Cuts the text at every matching h2 heading. The text before the first heading, after the h1
// title or else after <body>, becomes the contents topic. Each heading's text, up to the next
// heading or to </body>, becomes the topic of that heading's anchor. The result is never empty:
// with no headings it holds the contents topic alone, always first.
std::vector<Topic> ReadTopics(const QString& text) {
  static const QRegularExpression heading(
      QStringLiteral(R"re(<h2><a name="((?:context|popup)-[A-Za-z0-9-]+)"></a>(.*?)</h2>)re"));
  static const QRegularExpression keywords(QStringLiteral(R"re(<!--\s*keywords:\s*(.*?)\s*-->)re"));
  // The first h1 gives the contents topic its title; its optional contents anchor is left out of
  // the captured title.
  static const QRegularExpression title(QStringLiteral(R"re(<h1>(?:<a name="contents"></a>)?(.*?)</h1>)re"));
  std::vector<Topic> topics;
  const qsizetype bodyStart = text.indexOf(QStringLiteral("<body>"));
  qsizetype end = text.indexOf(QStringLiteral("</body>"));
  // Without a closing body tag the last topic runs to the end of the text.
  if (end < 0) end = text.size();
  auto matches = heading.globalMatch(text);
  // The contents: what follows the file's title.
  const auto titled = title.match(text);
  // With no h1 the contents starts just past the six characters of "<body>", or at the text's
  // start when there is no body tag either.
  qsizetype from = titled.hasMatch() ? titled.capturedEnd() : bodyStart < 0 ? 0 : bodyStart + 6;
  QString anchor = QStringLiteral("contents");
  // Empty when there is no h1, so the contents topic then has an empty title.
  QString name = titled.captured(1);
  // Closes the topic begun at from: takes its text up to to and gathers keywords from every
  // keywords comment inside it. For example, "<!-- keywords: Fonts; Colour -->" gives Fonts and
  // Colour, each trimmed, in file order.
  const auto add = [&](qsizetype to) {
    const QString html = text.mid(from, to - from);
    QStringList words;
    for (auto k = keywords.globalMatch(html); k.hasNext();)
      for (const QString& word : k.next().captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        words << word.trimmed();
    topics.push_back({anchor, name, html, words});
  };
  while (matches.hasNext()) {
    const auto match = matches.next();
    // The heading belongs to neither topic: the previous topic ends at its start and the next
    // begins at its end, where its title was captured.
    add(match.capturedStart());
    anchor = match.captured(1);
    name = match.captured(2);
    from = match.capturedEnd();
  }
  add(end);
  return topics;
}

// A help file named without a directory is looked for beside the settings, then beside the program.
std::filesystem::path FindHelpFile(std::string_view name) {
  const std::filesystem::path file(name);
  // A name with a directory is used as given, whether it exists or not; the caller's open then
  // decides.
  if (file.has_parent_path()) return file;
  // The settings directory wins over the program's when both hold the file.
  for (const std::filesystem::path& dir : {ProfileDirectory(), ExecutableDirectory()}) {
    // Errors are kept in ec, so an unreadable directory just counts as not having the file.
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / file, ec)) return dir / file;
  }
  // An empty path tells WinHelp the file was not found.
  return {};
}

class HelpWindowWidget;
// The one help window. QPointer turns null once the window is deleted, which WA_DeleteOnClose does
// when the user closes it, so null means WinHelp must build a fresh window.
QPointer<HelpWindowWidget>& TheHelpWindow() {
  static QPointer<HelpWindowWidget> window;
  return window;
}
// The topic open when the user last closed the window; it opens there again.
QString& LastAnchor() {
  static QString anchor;
  return anchor;
}

// --- The Search and History dialogs, on the dialog manager ------------------------------------

constexpr int kKeyword = 100;
constexpr int kKeywords = 101;
constexpr int kShowTopics = 102;
constexpr int kTopics = 103;
constexpr int kGoTo = 104;
constexpr int kBookmarkName = 120;
constexpr int kBookmarkList = 121;
constexpr int kBookmarkDelete = 122;
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// LBS_NOTIFY makes the lists report clicks and double clicks, which both dialog procedures act on.
constexpr std::uint32_t kList = kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
// Each item gives its id, class, style and text, then position and size; -1 marks labels that are
// never addressed.
constexpr DialogItemTemplate kSearchItems[] = {
    {-1, "STATIC", kChild | SS_LEFT, "Type a &word, or select one from the list. Then choose Show Topics.", 6, 4, 180,
     16},
    {kKeyword, "EDIT", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, "", 6, 22, 180, 12},
    {kKeywords, "LISTBOX", kList, "", 6, 36, 180, 60},
    {kShowTopics, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, "&Show Topics", 192, 22, 58, 14},
    {IDCANCEL, "BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, "Close", 192, 40, 58, 14},
    {-1, "STATIC", kChild | SS_LEFT, "Select a &topic, then choose Go To.", 6, 102, 180, 8},
    {kTopics, "LISTBOX", kList, "", 6, 112, 180, 40},
    {kGoTo, "BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, "&Go To", 192, 112, 58, 14},
};
constexpr std::uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DialogTemplate kSearch{"SEARCH", kDialogStyle, 20, 20, 256, 158, "Search", 8, "MS Sans Serif", kSearchItems};
constexpr DialogItemTemplate kBookmarkItems[] = {
    {-1, "STATIC", kChild | SS_LEFT, "&Bookmark Name:", 6, 4, 140, 8},
    {kBookmarkName, "EDIT", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, "", 6, 14, 140, 12},
    {kBookmarkList, "LISTBOX", kList, "", 6, 30, 140, 60},
    {IDOK, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK", 152, 14, 44, 14},
    {IDCANCEL, "BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, "Cancel", 152, 32, 44, 14},
    {kBookmarkDelete, "BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, "&Delete", 152, 50, 44, 14},
};
constexpr DialogTemplate kBookmark{"BOOKMARK",      kDialogStyle,  20, 20, 202, 96, "Bookmark Define", 8,
                                   "MS Sans Serif", kBookmarkItems};

// Reads a list row's text into a std::string whose address is passed as the buffer. A negative row
// gives an empty string without asking the list, as does a failing LB_GETTEXT.
QString ItemText(HWND hDlg, int id, LRESULT row) {
  std::string bytes;
  if (row < 0 ||
      SendDlgItemMessage(hDlg, id, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bytes)) < 0)
    return {};
  return QString::fromStdString(bytes);
}

// Adds the text as UTF-8 and stores data with the new row. The Search dialog keeps a topic's index
// there, so a row need not match its topic's index.
void AddItem(HWND hDlg, int id, const QString& text, LPARAM data) {
  const QByteArray bytes = text.toUtf8();
  const LRESULT row = SendDlgItemMessage(hDlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(bytes.constData()));
  SendDlgItemMessage(hDlg, id, LB_SETITEMDATA, static_cast<WPARAM>(row), data);
}

// The help window owns the parsed topics, shows one at a time in text_, and keeps the Back stack
// and the topics seen. The dialog procedures reach its private members through the friend
// declarations at its end.
class HelpWindowWidget final : public QMainWindow {
 public:
  // Builds menus, buttons and the topic view, then takes its place from WINHELP.INI. It shows no
  // topic yet; WinHelp calls ShowAnchor right after.
  HelpWindowWidget(std::vector<Topic> topics, QString path) : topics_(std::move(topics)), file_(std::move(path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QApplication::applicationName() + QStringLiteral(" Help"));
    // self_ lets MessageBox and the dialog manager treat this widget as an owner window.
    self_.widget = this;
    const QFont face = DialogFont("MS Sans Serif", 8);
    setFont(face);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Copies the selection when there is one, otherwise the plain text of the whole topic.
    edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, [this] {
      text_->textCursor().hasSelection() ? text_->copy()
                                         : QApplication::clipboard()->setText(WithoutJoiners(text_->toPlainText()));
    });
    bookmarks_ = menuBar()->addMenu(QStringLiteral("&Bookmark"));
    // The menu is rebuilt each time it opens from WINHELP.INI, so a bookmark just defined shows at
    // once.
    connect(bookmarks_, &QMenu::aboutToShow, this, [this] { FillBookmarkMenu(); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // If the file has no context-200 topic, ShowAnchor returns false and the view stays as it was.
    help->addAction(QStringLiteral("&How to Use Help"), this, [this] { ShowAnchor(QStringLiteral("context-200")); });
    help->addAction(QStringLiteral("&About Help..."), this, [this] {
      MessageBox(&self_,
                 (QApplication::applicationName() + QStringLiteral(" Help shows the help file ") + file_ +
                  QStringLiteral(" one topic at a time, as Windows 3.1 Help did."))
                     .toStdString(),
                 "About Help", MB_ICONASTERISK);
    });
    // A menu is a window of its own: it takes the menu bar's face only when given it.
    for (QAction* menu : menuBar()->actions()) menu->menu()->setFont(face);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(central);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(2);
    // Makes a button with autoDefault off, connects it to its action and returns it, so Back can
    // be kept for enabling.
    const auto button = [&](const char* caption, auto action) {
      auto* pushButton = new QPushButton(QString::fromLatin1(caption), bar);
      pushButton->setAutoDefault(false);
      connect(pushButton, &QPushButton::clicked, this, action);
      buttons->addWidget(pushButton);
      return pushButton;
    };
    button("&Contents", [this] { ShowAnchor(QStringLiteral("contents")); });
    button("&Search", [this] { Search(); });
    back_ = button("&Back", [this] { Back(); });
    button("His&tory", [this] { History(); });
    buttons->addStretch();
    column->addWidget(bar);

    text_ = new TopicText(central, [this] { SelectJump(); });
    // The browser follows no link itself; anchorClicked goes to Follow, which chooses between
    // topic, definition and outside address.
    text_->setOpenLinks(false);
    text_->setAccessibleName(QStringLiteral("Topic"));
    text_->document()->setDefaultFont(face);
    text_->document()->setDefaultStyleSheet(HelpStyle(face));
    QPalette white = text_->palette();
    white.setColor(QPalette::Base, Qt::white);
    text_->setPalette(white);
    connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Follow(url); });
    // The jumps for a screen reader follow the text as it scrolls, wraps and is selected.
    static const bool factory = (QAccessible::installFactory(JumpFactory), true);
    (void)factory;
    // Marker geometry is in viewport coordinates, so markers are placed again whenever the view
    // scrolls or the layout changes size.
    connect(text_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceJumps(); });
    connect(text_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { PlaceJumps(); });
    connect(text_, &QTextBrowser::selectionChanged, this, [this] { SelectJump(); });
    connect(text_, &QTextBrowser::cursorPositionChanged, this, [this] { SelectJump(); });
    column->addWidget(text_);
    setCentralWidget(central);

    ProfileFileService places;
    const std::string place = places.GetPrivateProfileString(kHelpPlaceSection, kHelpPlaceKey, "", 80, kHelpPlaceFile);
    int x = 0, y = 0, width = 0, height = 0;
    // Only the first four numbers are read. "[40,30,600,500,0]" puts the window at 40,30 at 600 by
    // 500; a missing or short entry, or a side of 100 or less, gives kFirstSize instead.
    if (std::sscanf(place.c_str(), "[%d,%d,%d,%d", &x, &y, &width, &height) == 4 && width > kSmallestSide &&
        height > kSmallestSide)
      setGeometry(x, y, width, height);
    else
      resize(kFirstSize);
  }

  QTextBrowser* Text() const { return text_; }
  QWidget* HistoryWindow() const { return history_; }
  // Empty until a topic is shown.
  QString Title() const { return current_ ? topics_[*current_].title : QString(); }

  // Shows the first topic with this anchor and returns true. A popup- anchor is refused so a
  // definition never replaces the topic; an unknown anchor returns false and changes nothing.
  bool ShowAnchor(const QString& anchor) {
    for (std::size_t i = 0; i < topics_.size(); ++i)
      if (topics_[i].anchor == anchor && !anchor.startsWith(QStringLiteral("popup-"))) {
        Show(i);
        return true;
      }
    return false;
  }

  // The Search dialog's and the History's view of the help.
  const std::vector<Topic>& Topics() const { return topics_; }
  const std::vector<std::size_t>& Seen() const { return seen_; }

 protected:
  // Escape closes the window, which WA_DeleteOnClose then deletes.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape)
      close();
    else
      QMainWindow::keyPressEvent(event);
  }
  // Saves the place and the topic before the window goes, so the next WinHelp call reopens at the
  // same spot and topic. The trailing 0 keeps the five-field form of the entry.
  void closeEvent(QCloseEvent* event) override {
    const QRect place = geometry();
    ProfileFileService places;
    places.WritePrivateProfileString(
        kHelpPlaceSection, kHelpPlaceKey,
        QString::asprintf("[%d,%d,%d,%d,0]", place.x(), place.y(), place.width(), place.height()).toStdString(),
        kHelpPlaceFile);
    if (current_) LastAnchor() = topics_[*current_].anchor;
    QMainWindow::closeEvent(event);
  }

 private:
  // The current topic goes on the Back stack unless it is the one being shown, so a jump to the
  // page itself adds no Back step.
  void Show(std::size_t topic) {
    if (current_ && *current_ != topic) back_stack_.push_back(*current_);
    Display(topic);
  }

  // Each display, Back included, appends to seen_, so History lists revisits: showing A, then B,
  // then Back gives A, B, A.
  void Display(std::size_t topic) {
    current_ = topic;
    seen_.push_back(topic);
    const Topic& shown = topics_[topic];
    // Old markers belong to the old document; they are deleted before setHtml replaces it, and
    // hrefs_ is cleared to stay parallel to jumps_.
    qDeleteAll(jumps_);
    jumps_.clear();
    hrefs_.clear();
    // The title is HTML from the file, so after escaping, &amp; is turned back into &: a title "A
    // &amp; B" escapes to "A &amp;amp; B" and returns to "A &amp; B", shown as "A & B".
    text_->setHtml(QStringLiteral("<p class=\"title\">") +
                   shown.title.toHtmlEscaped().replace(QStringLiteral("&amp;"), QStringLiteral("&")) +
                   QStringLiteral("</p>") + UnbreakableCode(shown.html));
    MarkLinks();
    MakeJumps();
    back_->setEnabled(!back_stack_.empty());
    // An open History window follows every change of topic.
    if (history_) FillHistory();
  }

  // Jumps in green with a solid underline; definitions that pop up with a dotted one.
  void MarkLinks() {
    QTextDocument* document = text_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // A fragment with an href gets colour and underline merged into its format, which keeps
        // its anchor and href.
        if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref().isEmpty()) continue;
        QTextCursor cursor(document);
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(kJump);
        format.setFontUnderline(true);
        // "#popup-" targets get a dotted underline; every other link, outside addresses included,
        // a solid one.
        format.setUnderlineStyle(fragment.charFormat().anchorHref().startsWith(QStringLiteral("#popup-"))
                                     ? QTextCharFormat::DotLine
                                     : QTextCharFormat::SingleUnderline);
        cursor.mergeCharFormat(format);
      }
  }

  // A marker for each jump, as one link however many pieces of text it has.
  void MakeJumps() {
    // A link whose text changes format comes as several fragments. When the last marker ends where
    // this fragment starts and has the same href, it is replaced by one covering both, with the
    // texts joined. Fragments in different blocks never join, since a block separator lies between
    // them.
    QTextDocument* document = text_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QString href = fragment.charFormat().anchorHref();
        if (!fragment.charFormat().isAnchor() || href.isEmpty()) continue;
        const int end = fragment.position() + fragment.length();
        if (!jumps_.empty() && jumps_.back()->end() == fragment.position() && hrefs_.back() == href) {
          const int start = jumps_.back()->start();
          const QString text = jumps_.back()->accessibleName() + fragment.text();
          delete jumps_.back();
          jumps_.pop_back();
          hrefs_.pop_back();
          AddJump(start, end, text, href);
        } else {
          AddJump(fragment.position(), end, fragment.text(), href);
        }
      }
    PlaceJumps();
  }
  // Markers are children of the viewport and move only when PlaceJumps places them; each one's
  // callback follows href as a click on the link does.
  void AddJump(int start, int end, const QString& text, const QString& href) {
    auto* jump = new JumpMarker(text_->viewport(), start, end, text, [this, href] { Follow(QUrl(href)); });
    jump->show();
    jumps_.push_back(jump);
    hrefs_.push_back(href);
  }
  // Tab and Shift+Tab select a jump's text in the topic: that jump has the reader's focus.
  void SelectJump() {
    const QTextCursor cursor = text_->textCursor();
    for (JumpMarker* jump : jumps_)
      jump->Select(text_->hasFocus() && cursor.selectionStart() == jump->start() &&
                   cursor.selectionEnd() == jump->end());
  }
  // Each marker spans the cursor rectangles at its start and end. When the jump wraps, the first
  // line's rectangle is stretched to the viewport's right edge and later lines are not covered.
  void PlaceJumps() {
    for (JumpMarker* jump : jumps_) {
      QTextCursor cursor(text_->document());
      cursor.setPosition(jump->start());
      const QRect first = text_->cursorRect(cursor);
      cursor.setPosition(jump->end());
      const QRect last = text_->cursorRect(cursor);
      jump->setGeometry(first.top() == last.top()
                            ? first.united(last)
                            : first.united(QRect(text_->viewport()->width() - 1, first.top(), 1, first.height())));
    }
  }

  // "#popup-NAME" opens a definition and any other "#" target a topic, with the "#" dropped;
  // anything else goes to the desktop's handler, such as a browser for an http address.
  void Follow(const QUrl& url) {
    const QString target = url.toString();
    if (target.startsWith(QStringLiteral("#popup-"))) {
      Popup(target.mid(1));
    } else if (target.startsWith(QLatin1Char('#'))) {
      ShowAnchor(target.mid(1));
    } else {
      QDesktopServices::openUrl(url);
    }
  }

  // A definition in a small framed window under the pointer, gone at the next click or key.
  void Popup(const QString& anchor) {
    const auto it = std::find_if(topics_.begin(), topics_.end(), [&](const Topic& t) { return t.anchor == anchor; });
    // Only an exact anchor match opens; an unknown name does nothing.
    if (it == topics_.end()) return;
    auto* popup = new DefinitionPopup(QStringLiteral("<style>") + HelpStyle(font()) + QStringLiteral("</style><b>") +
                                      it->title + QStringLiteral("</b>") + UnbreakableCode(it->html));
    popup->setFont(font());
    // At most 320 pixels wide, and 20 narrower than the help window when that is smaller.
    popup->setFixedWidth(std::min(320, width() - 20));
    popup->adjustSize();
    // Placed 4 pixels right of and below the pointer.
    popup->move(QCursor::pos() + QPoint(4, 4));
    popup->show();
  }

  // Pops without pushing, so repeated Back walks down the stack; the topic left is not kept for a
  // forward step.
  void Back() {
    if (back_stack_.empty()) return;
    const std::size_t topic = back_stack_.back();
    back_stack_.pop_back();
    Display(topic);
  }

  void Search();
  void DefineBookmark();

  // The topics seen, the last first, in a small window beside Help that stays open and follows
  // every jump; a double click or Enter on one goes there.
  void History() {
    if (!history_) {
      // A tool window over the help window. On close it is deleted and history_ turns null, so the
      // next History call builds it anew.
      history_ = new QWidget(this, Qt::Tool);
      history_->setAttribute(Qt::WA_DeleteOnClose);
      history_->setWindowTitle(windowTitle() + QStringLiteral(" History"));
      history_->setFont(font());
      auto* column = new QVBoxLayout(history_);
      column->setContentsMargins(0, 0, 0, 0);
      historyList_ = new QListWidget(history_);
      historyList_->setAccessibleName(QStringLiteral("Topics seen, the last first"));
      column->addWidget(historyList_);
      connect(historyList_, &QListWidget::itemActivated, this,
              [this](const QListWidgetItem* item) { Show(item->data(Qt::UserRole).toULongLong()); });
      // Escape closes only the History window.
      new QShortcut(QKeySequence(Qt::Key_Escape), history_, history_.data(), &QWidget::close);
      history_->resize(kHistorySize);
      history_->move(frameGeometry().topRight() + QPoint(2, 0));
      FillHistory();
    }
    history_->show();
    history_->raise();
    history_->activateWindow();
  }
  // Lists seen_ from the newest, repeats included, and selects the newest.
  void FillHistory() {
    historyList_->clear();
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
      (new QListWidgetItem(topics_[*it].title, historyList_))->setData(Qt::UserRole, static_cast<qulonglong>(*it));
    historyList_->setCurrentRow(0);
  }

  // Bookmarks: the topic and the name the user gave it, kept beside the help's place.
  struct Bookmark {
    QString anchor;
    QString name;
  };
  // Reads keys 1 to 9 in order and stops at the first entry without a blank, so a gap hides every
  // later bookmark. "context-12 Printing tips" gives anchor context-12 and name "Printing tips";
  // the name may hold blanks, the anchor cannot.
  std::vector<Bookmark> ReadBookmarks() const {
    std::vector<Bookmark> marks;
    ProfileFileService places;
    for (int i = 1; i <= kMostBookmarks; ++i) {
      const QString entry = QString::fromStdString(
          places.GetPrivateProfileString(kBookmarkSection, std::to_string(i), "", 1024, kHelpPlaceFile));
      const qsizetype blank = entry.indexOf(QLatin1Char(' '));
      if (blank < 0) break;
      marks.push_back({entry.left(blank), entry.mid(blank + 1)});
    }
    return marks;
  }
  // Writes all nine keys, empty past the list's end, so a shorter list leaves no old entry for
  // ReadBookmarks to find.
  static void WriteBookmarks(const std::vector<Bookmark>& marks) {
    ProfileFileService places;
    for (int i = 1; i <= kMostBookmarks; ++i) {
      const auto index = static_cast<std::size_t>(i - 1);
      places.WritePrivateProfileString(
          kBookmarkSection, std::to_string(i),
          index < marks.size() ? (marks[index].anchor + QLatin1Char(' ') + marks[index].name).toStdString() : "",
          kHelpPlaceFile);
    }
  }
  // Define comes first, then one numbered entry per bookmark, such as "&1 Printing tips". Each
  // action holds its own copy of the anchor.
  void FillBookmarkMenu() {
    bookmarks_->clear();
    bookmarks_->addAction(QStringLiteral("&Define..."), this, [this] { DefineBookmark(); });
    const std::vector<Bookmark> marks = ReadBookmarks();
    if (!marks.empty()) bookmarks_->addSeparator();
    for (std::size_t i = 0; i < marks.size(); ++i)
      bookmarks_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(marks[i].name), this,
                            [this, anchor = marks[i].anchor] { ShowAnchor(anchor); });
  }

  std::vector<Topic> topics_;
  QString file_;  // where the help file lies
  // Topic indices, the latest at the back; Show pushes and Back pops.
  std::vector<std::size_t> back_stack_;
  // Every topic displayed, in order, with repeats.
  std::vector<std::size_t> seen_;
  std::optional<std::size_t> current_;
  TopicText* text_ = nullptr;
  QPushButton* back_ = nullptr;
  QMenu* bookmarks_ = nullptr;
  QPointer<QWidget> history_;
  std::vector<JumpMarker*> jumps_;      // children of the text's viewport
  std::vector<QString> hrefs_;          // their targets
  QListWidget* historyList_ = nullptr;  // inside history_
  Window self_;                         // the window as an owner of the dialogs
  friend LRESULT SearchProc(HWND, unsigned, WPARAM, LPARAM);
  friend LRESULT BookmarkProc(HWND, unsigned, WPARAM, LPARAM);
  friend void RunHelpDialog(HelpWindowWidget&, const DialogTemplate&, DLGPROC);
};

// Keywords in order, each once.
std::vector<QString> Keywords(const std::vector<Topic>& topics) {
  // Compared without case, so "Fonts" and "fonts" are one keyword; the set keeps the spelling met
  // first in topic order.
  std::set<QString, bool (*)(const QString&, const QString&)> words(
      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  for (const Topic& topic : topics)
    for (const QString& word : topic.keywords) words.insert(word);
  return {words.begin(), words.end()};
}

// The topics of the keyword selected in the list, which follows the typing.
void ShowTopicsOf(HWND hDlg, const std::vector<Topic>& topics) {
  const QString word = ItemText(hDlg, kKeywords, SendDlgItemMessage(hDlg, kKeywords, LB_GETCURSEL, 0, 0));
  SendDlgItemMessage(hDlg, kTopics, LB_RESETCONTENT, 0, 0);
  // The row keeps the topic's index as its data, and goTo returns it.
  for (std::size_t i = 0; i < topics.size(); ++i)
    if (std::any_of(topics[i].keywords.begin(), topics[i].keywords.end(),
                    [&](const QString& k) { return k.compare(word, Qt::CaseInsensitive) == 0; }))
      AddItem(hDlg, kTopics, topics[i].title, static_cast<LPARAM>(i));
  SendDlgItemMessage(hDlg, kTopics, LB_SETCURSEL, 0, 0);
}

// A dialog procedure gets only the dialog's handle, so the help window is reached through
// TheHelpWindow.
LRESULT SearchProc(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam) {
  HelpWindowWidget& help = *TheHelpWindow();
  const unsigned code = HIWORD(lParam);
  if (message == WM_INITDIALOG) {
    for (const QString& word : Keywords(help.Topics())) AddItem(hDlg, kKeywords, word, 0);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const auto goTo = [&] {
    const LRESULT row = SendDlgItemMessage(hDlg, kTopics, LB_GETCURSEL, 0, 0);
    // Ends with index + 1 so that 0 can mean Close; RunHelpDialog subtracts it again. The topic at
    // index 0 ends the dialog with 1.
    if (row >= 0) EndDialog(hDlg, SendDlgItemMessage(hDlg, kTopics, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) + 1);
  };
  switch (wParam) {
    case kKeyword:
      // Typing selects the first keyword that begins with what is typed.
      if (code == EN_CHANGE) {
        const QString typed = QString::fromStdString(GetDlgItemText(hDlg, kKeyword, 256));
        const LRESULT count = SendDlgItemMessage(hDlg, kKeywords, LB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < count; ++row)
          if (ItemText(hDlg, kKeywords, row).startsWith(typed, Qt::CaseInsensitive)) {
            SendDlgItemMessage(hDlg, kKeywords, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            break;
          }
      }
      return 1;
    case kKeywords: {
      // Any notification copies the selected keyword into the edit box; only a double click also
      // lists its topics.
      const LRESULT row = SendDlgItemMessage(hDlg, kKeywords, LB_GETCURSEL, 0, 0);
      SetDlgItemText(hDlg, kKeyword, ItemText(hDlg, kKeywords, row).toStdString());
      if (code == LBN_DBLCLK) ShowTopicsOf(hDlg, help.Topics());
      return 1;
    }
    case kShowTopics:
    case IDOK:
      // Enter on the list of topics goes to the chosen one.
      if (QWidget* topics = WidgetOf(GetDlgItem(hDlg, kTopics)); topics && topics->hasFocus())
        goTo();
      else
        ShowTopicsOf(hDlg, help.Topics());
      return 1;
    case kTopics:
      if (code == LBN_DBLCLK) goTo();
      return 1;
    case kGoTo: goTo(); return 1;
    case IDCANCEL: EndDialog(hDlg, 0); return 1;
    default: return 0;
  }
}

// Bookmark Define: a name for the topic shown, or a bookmark deleted.
LRESULT BookmarkProc(HWND hDlg, unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  HelpWindowWidget& help = *TheHelpWindow();
  // The bookmarks are read afresh for every message, so the list always matches WINHELP.INI.
  std::vector<HelpWindowWidget::Bookmark> marks = help.ReadBookmarks();
  const auto fill = [&] {
    SendDlgItemMessage(hDlg, kBookmarkList, LB_RESETCONTENT, 0, 0);
    for (const auto& mark : marks) AddItem(hDlg, kBookmarkList, mark.name, 0);
  };
  if (message == WM_INITDIALOG) {
    SetDlgItemText(hDlg, kBookmarkName, help.Title().toStdString());
    fill();
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const LRESULT row = SendDlgItemMessage(hDlg, kBookmarkList, LB_GETCURSEL, 0, 0);
  switch (wParam) {
    case IDOK: {
      const QString name = QString::fromStdString(GetDlgItemText(hDlg, kBookmarkName, 256)).trimmed();
      // Without a name or a shown topic nothing happens and the dialog stays open.
      if (name.isEmpty() || !help.current_) return 1;
      // A bookmark with the same name is replaced. With nine left, the first and oldest goes: nine
      // bookmarks and a new name drop number 1, and the new one becomes number 9.
      std::erase_if(marks, [&](const auto& mark) { return mark.name == name; });
      if (static_cast<int>(marks.size()) == kMostBookmarks) marks.erase(marks.begin());
      marks.push_back({help.topics_[*help.current_].anchor, name});
      HelpWindowWidget::WriteBookmarks(marks);
      // Ends with 0, so RunHelpDialog changes no topic.
      EndDialog(hDlg, 0);
      return 1;
    }
    // Selecting a bookmark puts its name in the edit box, so OK then redefines that bookmark for
    // the current topic.
    case kBookmarkList: SetDlgItemText(hDlg, kBookmarkName, ItemText(hDlg, kBookmarkList, row).toStdString()); return 1;
    case kBookmarkDelete:
      if (row >= 0 && static_cast<std::size_t>(row) < marks.size()) {
        marks.erase(marks.begin() + row);
        HelpWindowWidget::WriteBookmarks(marks);
        fill();
      }
      return 1;
    case IDCANCEL: EndDialog(hDlg, 0); return 1;
    default: return 0;
  }
}

// Runs one of the help's dialogs over its window and goes to the topic chosen, if any.
void RunHelpDialog(HelpWindowWidget& help, const DialogTemplate& tmpl, DLGPROC proc) {
  const LRESULT chosen = RunDialog(tmpl, nullptr, &help.self_, proc);
  // The window is checked again, since it may have been closed and deleted while the dialog ran.
  if (chosen > 0 && TheHelpWindow()) help.Show(static_cast<std::size_t>(chosen - 1));
}

void HelpWindowWidget::Search() { RunHelpDialog(*this, kSearch, SearchProc); }
void HelpWindowWidget::DefineBookmark() { RunHelpDialog(*this, kBookmark, BookmarkProc); }

}  // namespace

// Each accessor gives null or empty while no help window exists.
QMainWindow* HelpWindow() { return TheHelpWindow(); }
QTextBrowser* HelpText() { return TheHelpWindow() ? TheHelpWindow()->Text() : nullptr; }
QWidget* HelpHistory() { return TheHelpWindow() ? TheHelpWindow()->HistoryWindow() : nullptr; }
std::string HelpTopicTitle() { return TheHelpWindow() ? TheHelpWindow()->Title().toStdString() : std::string(); }

// The window is built on first use, from the whole file. Later calls reuse it and its topics,
// though the named file is still found and opened each time; a call naming another file while the
// window is open still shows the first file's topics.
bool WinHelp(HWND owner, std::string_view helpFile, unsigned command, std::uint32_t data) {
  QPointer<HelpWindowWidget>& window = TheHelpWindow();
  // Closing runs closeEvent, which saves the place; forgetting the last topic then makes the next
  // call open at the contents.
  if (command == HELP_QUIT) {
    if (window) window->close();
    delete window.data();
    LastAnchor().clear();
    return true;
  }
  const std::filesystem::path path = FindHelpFile(helpFile);
  QFile file(QString::fromStdString(path.string()));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) {
    MessageBox(owner, "Cannot find the help file " + std::string(helpFile) + ".", "Help", MB_ICONHAND);
    return false;
  }
  // Opened again after the user closed it, the window shows the topic it showed.
  const bool reopened = !window && !LastAnchor().isEmpty();
  if (!window)
    window = new HelpWindowWidget(ReadTopics(QString::fromUtf8(file.readAll())), QString::fromStdString(path.string()));
  bool shown = false;
  // HELP_CONTEXT turns data into an anchor, such as 42 into context-42; any other command on an
  // open window goes to the contents.
  if (command == HELP_CONTEXT)
    shown = window->ShowAnchor(QStringLiteral("context-%1").arg(data));
  else if (reopened)
    shown = window->ShowAnchor(LastAnchor());
  // ReadTopics always makes a contents topic, so this fallback always finds one.
  if (!shown) window->ShowAnchor(QStringLiteral("contents"));
  // Cleared once used, so LastAnchor holds a topic only between a close and the next call.
  LastAnchor().clear();
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace lumari
