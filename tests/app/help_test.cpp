// SPDX-License-Identifier: GPL-3.0-or-later
// Help as Windows 3.1 had it: the contents name every topic, one topic at a time, jumps and
// definitions, Back, Search by keyword, History, topic 100, the quit call, its place and the
// topic it reopens at. Pictures of each of its windows.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "platform/qt/help_engine.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Matches the caption exactly, "&" included, and gives nullptr when no button has it.
QPushButton* HelpButton(const char* caption) {
  for (auto* button : HelpWindow()->findChildren<QPushButton*>())
    if (button->text() == QString::fromLatin1(caption)) return button;
  return nullptr;
}

// Emitting aboutToShow by hand makes the menu rebuild its bookmark entries without being opened;
// it gives nullptr when there is no Bookmark menu.
QMenu* BookmarkMenu() {
  for (QAction* menu : HelpWindow()->menuBar()->actions())
    if (menu->text() == "&Bookmark") {
      emit menu->menu()->aboutToShow();
      return menu->menu();
    }
  return nullptr;
}

// The jumps of the topic shown: their targets, with the look of each.
struct Jump {
  QString href;
  QTextCharFormat format;
};
// Every anchor fragment of every block counts, so definitions ("#popup-" targets) are listed along
// with jumps to topics.
std::vector<Jump> Jumps() {
  std::vector<Jump> jumps;
  QTextDocument* document = HelpText()->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor())
        jumps.push_back({it.fragment().charFormat().anchorHref(), it.fragment().charFormat()});
  return jumps;
}

// Emitting anchorClicked acts as a click on the link without needing to know where it lies.
void Follow(const QString& href) { emit HelpText()->anchorClicked(QUrl(href)); }

TEST(Help, TheContentsJumpToEveryTopicOneAtATimeAndBackReturns) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_INDEX, 0));
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->windowTitle(), "Lumari Help");
    EXPECT_TRUE(QTest::qWaitForWindowExposed(HelpWindow(), gui::kWaitMs));
    gui::Screenshot(HelpWindow(), "help-contents" + std::string(HelpWindow()->devicePixelRatio() > 1 ? "-scale2" : ""));

    // Every topic of the file, the farm's included, is a jump of the contents.
    QFile file(QString::fromStdString(std::string(LUMARI_BUILD_DIR) + "/bin/LUMARI.HLP"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QStringList topics;
    // Each topic of the built file opens with an h2 holding an anchor named context-N; a leading
    // "#" makes it comparable with the hrefs of the jumps.
    for (auto m = QRegularExpression(R"re(<h2><a name="(context-\d+)"></a>)re").globalMatch(text); m.hasNext();)
      topics << "#" + m.next().captured(1);
    EXPECT_GE(topics.size(), 16);
    QStringList inContents;
    for (const Jump& jump : Jumps()) {
      inContents << jump.href;
      // Every jump of the contents must be green (0, 128, 0) with a single underline.
      EXPECT_EQ(jump.format.foreground().color(), QColor(0, 128, 0)) << jump.href.toStdString();
      EXPECT_EQ(jump.format.underlineStyle(), QTextCharFormat::SingleUnderline) << jump.href.toStdString();
    }
    for (const QString& topic : topics) EXPECT_TRUE(inContents.contains(topic)) << topic.toStdString();

    // The picker's error number has a topic of its own, found by the number.
    EXPECT_TRUE(topics.contains("#context-18"));
    // The keyword comment is what lets Search find the topic by the error number.
    EXPECT_NE(text.indexOf("<!-- keywords: 12291;"), -1);

    Follow("#context-14");
    EXPECT_EQ(HelpTopicTitle(), "One image on many machines");
    EXPECT_FALSE(HelpText()->toPlainText().contains("Where the settings live")) << "one topic at a time";
    Follow("#context-11");
    EXPECT_EQ(HelpTopicTitle(), "The command line, /C and POVRAY.DEF");
    bool popupLooksSo = false;
    for (const Jump& jump : Jumps())
      if (jump.href.startsWith("#popup-")) popupLooksSo = jump.format.underlineStyle() == QTextCharFormat::DotLine;
    EXPECT_TRUE(popupLooksSo) << "a definition has a dotted underline";
    Follow("#popup-pov-pif");
    // A definition shows as a QLabel popup, not as a jump to another topic.
    ASSERT_TRUE(gui::WaitUntil([] { return qobject_cast<QLabel*>(qApp->activePopupWidget()) != nullptr; }));
    auto* definition = qobject_cast<QLabel*>(qApp->activePopupWidget());
    EXPECT_TRUE(definition->text().contains("program-information file"));
    gui::Screenshot(definition, std::string("help-definition") + (definition->devicePixelRatio() > 1 ? "-scale2" : ""));
    // Escape goes to the focus window, which is the popup's own window while it shows.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    ASSERT_TRUE(gui::WaitUntil([] { return qApp->activePopupWidget() == nullptr; }));
    EXPECT_EQ(HelpTopicTitle(), "The command line, /C and POVRAY.DEF") << "a definition is no jump";

    HelpButton("&Back")->click();
    EXPECT_EQ(HelpTopicTitle(), "One image on many machines");
    // Two Backs undo the two jumps; at the contents the history is spent and Back is disabled.
    HelpButton("&Back")->click();
    EXPECT_EQ(HelpTopicTitle(), "Lumari Help");
    EXPECT_FALSE(HelpButton("&Back")->isEnabled());
    Follow("#context-5");
    // Contents returns to the contents from any topic, here after a jump to topic 5.
    HelpButton("&Contents")->click();
    EXPECT_EQ(HelpTopicTitle(), "Lumari Help");
    Follow("#context-18");
    EXPECT_EQ(HelpTopicTitle(), "\"GetOpenFileName returned Error #12291\"");

    QStringList menus;
    for (QAction* menu : HelpWindow()->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Bookmark", "&Help"}));
    OnNextModal([](QWidget* about) {
      EXPECT_EQ(about->windowTitle(), "About Help");
      EXPECT_NE(gui::MessageText().find("LUMARI.HLP"), std::string::npos);
      QTest::keyClick(about, Qt::Key_Return);
    });
    // The last action of the last menu is About Help. The OnNextModal above must come first,
    // because trigger returns only once the box is closed.
    HelpWindow()->menuBar()->actions().back()->menu()->actions().back()->trigger();
    // After the quit call the help window is gone and HelpWindow() gives nullptr.
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
    EXPECT_EQ(HelpWindow(), nullptr);
  });
}

TEST(Help, SearchFindsTopicsByKeywordAndHistoryListsTheTopicsSeen) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_CONTEXT, 3));
    EXPECT_EQ(HelpTopicTitle(), "Anti-aliasing");
    OnNextModal([](QWidget* search) {
      HWND hSearch = OpenDialogWindows().back();
      EXPECT_EQ(search->windowTitle(), "Search");
      // The Search dialog's controls are reached by id: 100 the field, 101 the keywords, 103 the
      // topics found and 104 Go To.
      auto* words = qobject_cast<QListWidget*>(WidgetOf(GetDlgItem(hSearch, 101)));
      QWidget* edit = WidgetOf(GetDlgItem(hSearch, 100));
      ASSERT_TRUE(gui::Focus(edit));
      QTest::keyClicks(edit, "sl");
      EXPECT_EQ(words->currentItem()->text(), "Slurm") << "typing selects the first keyword that begins so";
      QTest::keyClick(edit, Qt::Key_Return);  // Show Topics
      auto* topics = qobject_cast<QListWidget*>(WidgetOf(GetDlgItem(hSearch, 103)));
      ASSERT_EQ(topics->count(), 1);
      EXPECT_EQ(topics->item(0)->text(), "One image on many machines");
      gui::Screenshot(search, std::string("help-search") + (search->devicePixelRatio() > 1 ? "-scale2" : ""));
      QTest::mouseClick(WidgetOf(GetDlgItem(hSearch, 104)), Qt::LeftButton);  // Go To
    });
    // The click returns only after the Search box closed, by which time Go To has shown its topic.
    HelpButton("&Search")->click();
    EXPECT_EQ(HelpTopicTitle(), "One image on many machines");

    // History: a small window beside Help that stays open and follows every jump.
    Follow("#context-12");
    HelpButton("His&tory")->click();
    ASSERT_TRUE(gui::WaitUntil([] { return HelpHistory() && HelpHistory()->isVisible(); }));
    QWidget* history = HelpHistory();
    EXPECT_EQ(history->windowTitle(), "Lumari Help History");
    // Beside means no part of the history lies over the help window's frame.
    EXPECT_GE(history->x(), HelpWindow()->frameGeometry().right()) << "beside Help";
    auto* seen = history->findChild<QListWidget*>();
    const auto titles = [seen] {
      QStringList shown;
      for (int i = 0; i < seen->count(); ++i) shown << seen->item(i)->text();
      return shown;
    };
    // Newest first: the topic just jumped to heads the list, and the topic Help opened at comes
    // last.
    EXPECT_EQ(titles(), (QStringList{"Where the settings live", "One image on many machines", "Anti-aliasing"}));
    gui::Screenshot(history, std::string("help-history") + (history->devicePixelRatio() > 1 ? "-scale2" : ""));
    Follow("#context-13");
    EXPECT_EQ(titles().front(), "When a render fails") << "it follows each jump";
    ASSERT_TRUE(gui::Focus(seen));
    // After the jump to topic 13 the list reads "When a render fails", "Where the settings live",
    // "One image on many machines", "Anti-aliasing", so row 3 is Anti-aliasing.
    seen->setCurrentRow(3);
    QTest::keyClick(seen, Qt::Key_Return);
    EXPECT_EQ(HelpTopicTitle(), "Anti-aliasing");
    EXPECT_TRUE(history->isVisible()) << "it stays open";
    QTest::keyClick(seen, Qt::Key_Escape);
    EXPECT_TRUE(gui::WaitUntil([] { return HelpHistory() == nullptr; })) << "Escape closes it";
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
  });
}

// Closed by the user, it opens again where it was and at the topic it showed; after the quit
// call, at the contents.
TEST(Help, ReopensInItsPlaceAtTheTopicItShowed) {
  // Escape is the user's close and keeps the place and the topic; the quit call later drops the
  // topic, so the next opening shows the contents.
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_CONTEXT, 100));
    EXPECT_FALSE(HelpWindow()->windowIcon().isNull());
    // The geometry is read back after setting it, since the window system may adjust what was
    // asked.
    HelpWindow()->setGeometry(40, 50, 420, 300);
    const QRect place = HelpWindow()->geometry();
    QTest::keyClick(HelpWindow(), Qt::Key_Escape);
    ASSERT_TRUE(gui::WaitUntil([] { return HelpWindow() == nullptr; }));
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_INDEX, 0));
    EXPECT_EQ(HelpWindow()->geometry(), place);
    EXPECT_EQ(HelpTopicTitle(), "Other programs from Tessaly");
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_INDEX, 0));
    EXPECT_EQ(HelpTopicTitle(), "Lumari Help");
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
  });
}

// Where a jump of the shown topic lies, in the help window's own coordinates.
QPoint JumpPoint(const QString& href) {
  // The point is the middle character of the link's fragment, taken from the cursor rectangle and
  // mapped from the viewport to the help window; it is a default point when no link has that
  // target.
  QTextDocument* document = HelpText()->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorHref() == href) {
        QTextCursor cursor(document);
        cursor.setPosition(it.fragment().position() + it.fragment().length() / 2);
        return HelpText()->viewport()->mapTo(HelpWindow(), HelpText()->cursorRect(cursor).center());
      }
  return {};
}

// A definition closes at the next click, wherever it lands, or the next key, as in Windows 3.1;
// the keys and clicks come through the window system, as the user's do.
TEST(Help, ADefinitionClosesAtAnyClickOrKey) {
  ProfileFixture profile;
  struct Case {
    const char* what;
    std::function<void(HWND main, QWidget* definition)> close;
  };
  // The click is sent to the top-level window's handle at the point mapped into it, so it takes
  // the window system's path as a user's click would.
  const auto clickAt = [](QWidget* widget, QPoint at) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
  };
  const auto key = [](Qt::Key k) {
    return [k](HWND, QWidget*) { QTest::keyClick(QGuiApplication::focusWindow(), k); };
  };
  const std::vector<Case> cases = {
      {"Escape", key(Qt::Key_Escape)},
      {"a letter", key(Qt::Key_A)},
      {"Enter", key(Qt::Key_Return)},
      {"a click on the definition", [&](HWND, QWidget* definition) { clickAt(definition, QPoint(10, 10)); }},
      {"a click on the topic's text", [&](HWND, QWidget*) { clickAt(HelpText()->viewport(), QPoint(300, 200)); }},
      {"a click on the main window", [&](HWND main, QWidget*) { clickAt(WidgetOf(main), QPoint(20, 66)); }},
  };
  RunMainWindow([&](HWND hDlg) {
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_CONTEXT, 11));
    ASSERT_TRUE(QTest::qWaitForWindowActive(HelpWindow(), gui::kWaitMs));
    // Both ways of opening run with all six ways of closing, twelve rounds, in one help window.
    for (const bool byKeys : {false, true})
      for (const Case& c : cases) {
        const std::string what = std::string(byKeys ? "opened by Tab and Enter, " : "opened by a click, ") + c.what;
        ASSERT_TRUE(gui::Focus(HelpText())) << what;
        if (byKeys) {
          // From the start of the text, Tab moves to the topic's first link and Enter follows it;
          // the test expects that to open a definition.
          HelpText()->moveCursor(QTextCursor::Start);
          QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
          QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        } else {
          QTest::mouseClick(HelpWindow()->windowHandle(), Qt::LeftButton, {}, JumpPoint("#popup-pov-pif"));
        }
        ASSERT_TRUE(gui::WaitUntil([] { return qApp->activePopupWidget() != nullptr; })) << what;
        QWidget* definition = qApp->activePopupWidget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(definition, gui::kWaitMs)) << what;
        c.close(hDlg, definition);
        EXPECT_TRUE(gui::WaitUntil([] { return qApp->activePopupWidget() == nullptr; })) << what;
        // A definition left open is closed here, so that one failing case does not spoil the ones
        // after it.
        if (QWidget* left = qApp->activePopupWidget()) left->close();
        EXPECT_EQ(HelpTopicTitle(), "The command line, /C and POVRAY.DEF") << what;
        // Even a click on the main window only closes the definition and must not end the main
        // dialog.
        EXPECT_FALSE(DialogEnded(hDlg)) << what;
      }
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
  });
}

// The main window closed by the window manager while a dialog of the help is open beside it
// ends as Exit! does: the options saved, every window gone, and the program's loop returned.
TEST(Help, ClosingTheMainWindowOverAHelpDialogSavesAndEnds) {
  struct Case {
    const char* what;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"Search", [] { HelpButton("&Search")->click(); }},
      {"Bookmark Define", [] { BookmarkMenu()->actions().front()->trigger(); }},
      {"About Help", [] { HelpWindow()->menuBar()->actions().back()->menu()->actions().back()->trigger(); }},
  };
  // Each case has its own settings folder, so the INI read afterwards holds only what this case
  // saved.
  for (const Case& c : cases) {
    ProfileFixture profile;
    const LRESULT result = RunMainWindow([&](HWND hDlg) {
      // The text put into field 301 is expected back as INFILE in the saved INI.
      SetDlgItemText(hDlg, 301, "closed.pov");
      ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_INDEX, 0));
      // As soon as the help dialog is up, the main window is closed through its window handle, as
      // the window manager would close it.
      OnNextModal([hDlg](QWidget*) { WidgetOf(hDlg)->windowHandle()->close(); });
      // open() runs the help dialog modally; it returns once closing the main window has ended it.
      c.open();
      EXPECT_TRUE(DialogEnded(hDlg)) << c.what;
    });
    // 0 sets this apart from the results 99 and -2 that RunMainWindow uses when it ends the dialog
    // itself.
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_NE(profile.ReadIni().find("INFILE=closed.pov\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(HelpWindow(), nullptr) << c.what;
    EXPECT_TRUE(OpenDialogWindows().empty()) << c.what;
  }
}

// How many rows a capital H of the font inks.
int InkedRows(const QFont& font) {
  // An H is drawn at baseline 40 on a 64 by 64 white image; rows holding any pixel other than
  // white are counted, which gives the glyph's height in pixels.
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.drawText(4, 40, "H");
  painter.end();
  int rows = 0;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.width(); ++x) ink = ink || image.pixel(x, y) != qRgb(255, 255, 255);
    rows += ink;
  }
  return rows;
}

// Code is recognised by font family alone: Courier or DejaVu Sans Mono.
bool IsCode(const QTextCharFormat& format) {
  const QStringList families = format.fontFamilies().toStringList();
  return families.contains("Courier") || families.contains("DejaVu Sans Mono");
}

// A bookmark names the topic shown; the Bookmark menu lists it and jumps there, also after Help
// was quit and opened again; Delete takes it away.
TEST(Help, BookmarksKeepTopicsUnderTheirNames) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_CONTEXT, 11));
    // OnNextModal is set up before the trigger, since Define runs its dialog modally.
    const auto define = [](const std::function<void(HWND)>& answer) {
      OnNextModal([answer](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Bookmark Define");
        gui::Screenshot(dialog, "help-bookmark-define");
        answer(OpenDialogWindows().back());
      });
      BookmarkMenu()->actions().front()->trigger();
    };
    define([](HWND hMark) {
      // Field 120 starts out holding the title of the topic shown.
      EXPECT_EQ(GetDlgItemText(hMark, 120, 256), "The command line, /C and POVRAY.DEF") << "the topic's title";
      SetDlgItemText(hMark, 120, "Long lines");
      QTest::keyClick(WidgetOf(hMark), Qt::Key_Return);
    });
    const auto marks = [] {
      QStringList names;
      for (QAction* action : BookmarkMenu()->actions())
        if (!action->isSeparator()) names << action->text();
      return names;
    };
    // Bookmarks follow Define, numbered as menu mnemonics, starting with "&1".
    EXPECT_EQ(marks(), (QStringList{"&Define...", "&1 Long lines"}));
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);

    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_INDEX, 0));
    ASSERT_EQ(marks(), (QStringList{"&Define...", "&1 Long lines"})) << "kept";
    // The last action is the bookmark itself; triggering it jumps to its topic.
    BookmarkMenu()->actions().back()->trigger();
    EXPECT_EQ(HelpTopicTitle(), "The command line, /C and POVRAY.DEF");
    define([](HWND hMark) {
      // In the Define dialog, 121 is the list of bookmarks and 122 is Delete; Escape then closes
      // the dialog.
      qobject_cast<QListWidget*>(WidgetOf(GetDlgItem(hMark, 121)))->setCurrentRow(0);
      QTest::mouseClick(WidgetOf(GetDlgItem(hMark, 122)), Qt::LeftButton);  // Delete
      QTest::keyClick(WidgetOf(hMark), Qt::Key_Escape);
    });
    EXPECT_EQ(marks(), (QStringList{"&Define..."}));
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
  });
}

// The text of a topic as Windows 3.1 Help set it: a sans-serif title, inline code no taller than
// the text around it and never broken inside a word, menus in the menu bar's face; a copy holds
// the text as it reads.
TEST(Help, TopicsAndMenusAreSetInOneFace) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    ASSERT_TRUE(WinHelp(hDlg, "LUMARI.HLP", HELP_CONTEXT, 14));
    for (QAction* menu : HelpWindow()->menuBar()->actions())
      EXPECT_EQ(QFontInfo(menu->menu()->font()).pixelSize(), QFontInfo(HelpWindow()->menuBar()->font()).pixelSize())
          << menu->text().toStdString();
    QTextDocument* document = HelpText()->document();
    // The first fragment of the first block is taken as the topic's title.
    const QTextCharFormat title = document->begin().begin().fragment().charFormat();
    EXPECT_FALSE(title.font().family().contains("Serif")) << title.font().family().toStdString();
    EXPECT_TRUE(title.font().bold());
    int codes = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (IsCode(it.fragment().charFormat())) {
          ++codes;
          // Inline code must ink no more rows than the document's default font does.
          EXPECT_LE(InkedRows(it.fragment().charFormat().font()), InkedRows(document->defaultFont()))
              << it.fragment().text().toStdString();
        }
    EXPECT_GT(codes, 3);

    // At many widths, so that lines break everywhere: never inside --farm=parallel or other code.
    for (int width = 240; width <= 560; width += 8) {
      document->setTextWidth(width);
      for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // One flag per character of the block marks whether that character is set as code.
        std::vector<bool> code(static_cast<std::size_t>(text.size()));
        for (auto it = block.begin(); !it.atEnd(); ++it)
          if (IsCode(it.fragment().charFormat()))
            for (int i = 0; i < it.fragment().length(); ++i)
              code[static_cast<std::size_t>(it.fragment().position() - block.position() + i)] = true;
        QTextLayout* layout = block.layout();
        for (int i = 1; i < layout->lineCount(); ++i) {
          // A line that starts at `at` breaks between at - 1 and at. That is allowed inside code
          // only after a space.
          const int at = layout->lineAt(i).textStart();
          EXPECT_FALSE(code[static_cast<std::size_t>(at - 1)] && code[static_cast<std::size_t>(at)] &&
                       text[at - 1] != ' ')
              << width << ": a line broken inside \"" << text.mid(std::max(0, at - 12), 24).toStdString() << '"';
        }
      }
    }
    HelpText()->selectAll();
    HelpText()->copy();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("--farm=ssh --hosts=FILE"));
    // The copied text must not contain the character U+2060.
    EXPECT_FALSE(copied.contains(QChar(0x2060)));
    gui::Screenshot(HelpWindow(), std::string("help-farm") + (HelpWindow()->devicePixelRatio() > 1 ? "-scale2" : ""));
    WinHelp(hDlg, "LUMARI.HLP", HELP_QUIT, 0);
  });
}

}  // namespace
}  // namespace lumari
