// SPDX-License-Identifier: GPL-3.0-or-later
// The look of Windows 3.1: both dialog faces, the button face, grey text, the window hints and
// the help window. Run again at scale 2 (QT_SCALE_FACTOR=2) for the pictures of a large screen.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include "gui_support.h"
#include "options/controls.h"
#include "platform/qt/inspect.h"
#include "platform/qt/look.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::Control;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Names pictures after the face and the screen's scale.
std::string Suffix(bool bitmapFace) {
  const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
  return std::string(bitmapFace ? "-ms-sans-serif" : "-dejavu-sans") + (scale > 1.0 ? "-scale2" : "");
}

// Each face: every caption fits, and pictures of the first run, the About box and a message box.
TEST(Look, BothDialogFacesFitEveryCaptionAndArePictured) {
  for (const bool bitmapFace : {true, false}) {
    if (bitmapFace && !LoadBitmapDialogFace()) {
      ADD_FAILURE() << "the bitmap face is not installed (Debian's fonts-wine)";
      continue;
    }
    if (!bitmapFace) UnloadBitmapDialogFace();
    ProfileFixture profile("");  // a first run: the groups are grey
    OnNextModal([&](QWidget* about) {
      gui::Screenshot(about, "about-box" + Suffix(bitmapFace));
      gui::ExpectCaptionsFitAndNothingOverlaps(OpenDialogWindows().back());
      QTest::keyClick(about, Qt::Key_Escape);
    });
    RunMainWindow([&](HWND hDlg) {
      const QFont font = WidgetOf(hDlg)->font();
      // At twice the pixels no strike of the bitmap face fits: 8 points would need 26 pixels.
      const bool strikeFits = bitmapFace && QGuiApplication::primaryScreen()->devicePixelRatio() == 1.0;
      EXPECT_EQ(font.family().toStdString(), strikeFits ? "MS Sans Serif" : "DejaVu Sans");
      if (bitmapFace && QGuiApplication::primaryScreen()->devicePixelRatio() == 1.0) {
        EXPECT_EQ(ClientArea(hDlg).size(), QSize(494, 405)) << "base units of 6 x 13";
        EXPECT_EQ(WidgetOf(hDlg)->size(), QSize(496, 426)) << "a line around, a caption of 19 pixels above";
      }
      gui::Screenshot(WidgetOf(hDlg), "main-window" + Suffix(bitmapFace));
      gui::ExpectCaptionsFitAndNothingOverlaps(hDlg);
      OnNextModal([&](QWidget* box) {
        gui::Screenshot(box, "message-box" + Suffix(bitmapFace));
        QTest::keyClick(box, Qt::Key_Return);
      });
      MessageBox(hDlg, "The options could not be saved in /home/me/.config/lumari/LUMARI.INI: No space left on device.",
                 "Lumari", MB_ICONHAND);
    });
  }
  LoadBitmapDialogFace();
}

// The four icons of message boxes, pictured in the System face; each is drawn, not blank.
TEST(Look, MessageBoxesShowTheirIconsInTheSystemFace) {
  ProfileFixture profile;
  struct Case {
    const char* name;
    unsigned style;
  };
  constexpr unsigned kQuestion = 0x20, kExclamation = 0x30;
  RunMainWindow([&](HWND hDlg) {
    for (const Case& c : {Case{"stop", MB_ICONHAND}, Case{"question", kQuestion}, Case{"exclamation", kExclamation},
                          Case{"information", MB_ICONASTERISK}}) {
      OnNextModal([&](QWidget* box) {
        gui::Screenshot(box, std::string("message-icon-") + c.name + Suffix(true));
        HWND hBox = OpenDialogWindows().back();
        const bool bitmapFace = QGuiApplication::primaryScreen()->devicePixelRatio() == 1.0;
        EXPECT_EQ(box->font().family().toStdString(), bitmapFace ? "System" : "DejaVu Sans") << c.name;
        for (HWND control : DialogControls(hBox))
          if (ControlId(control) == -1) {
            const QImage icon = WidgetOf(control)->grab().toImage();
            int black = 0;
            for (int y = 0; y < icon.height(); ++y)
              for (int x = 0; x < icon.width(); ++x) black += QColor(icon.pixel(x, y)) == QColor(Qt::black);
            EXPECT_GT(black, 40) << c.name << ": an outline";
            if (c.style != MB_ICONHAND) continue;
            // The stop sign carries its word: four white letters side by side.
            int letters = 0;
            bool inLetter = false;
            for (int x = 0; x < icon.width(); ++x) {
              bool white = false;
              for (int y = 0; y < icon.height(); ++y) white = white || QColor(icon.pixel(x, y)) == QColor(Qt::white);
              letters += white && !inLetter;
              inLetter = white;
            }
            EXPECT_EQ(letters, 4) << "STOP";
          }
        QTest::keyClick(box, Qt::Key_Return);
      });
      MessageBox(hDlg, std::string("A message box with the ") + c.name + " icon.", "Lumari", c.style);
    }
  });
}

// The controls of Windows 3.1 without CTL3D: a focused drop-down list's item white on the
// highlight, radio buttons as pixel circles, a group box's one black line, an edit field's black
// border on all four sides, enabled or not. Each is pictured.
TEST(Look, ListsRadiosGroupBoxesAndFieldsAreDrawnAsWindows31DrewThem) {
  ProfileFixture profile;  // anti-aliasing is off: its fields are disabled
  RunMainWindow([](HWND hDlg) {
    const auto colours = [](QWidget* widget, const QRect& area) {
      const QImage image = widget->grab().toImage();
      const double ratio = image.devicePixelRatio();
      std::map<QRgb, int> count;
      const QRect device(area.topLeft() * ratio, area.size() * ratio);
      for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x) ++count[image.pixel(x, y) & 0xFFFFFF];
      return count;
    };
    const QRgb navy = 0x000080, white = 0xFFFFFF, black = 0x000000, grey = 0xC0C0C0;

    QWidget* list = Control(hDlg, IDC_DISTYPE);
    ASSERT_TRUE(gui::Focus(list));
    gui::Screenshot(list, "look-list-focused" + Suffix(true));
    auto inList = colours(list, list->rect().adjusted(3, 3, -list->height(), -3));
    EXPECT_GT(inList[navy], 20);
    EXPECT_GT(inList[white], 10) << "the item's text is white on the highlight";
    EXPECT_EQ(inList[black], 0);

    QWidget* version = Control(hDlg, IDC_GRP_VERSION);
    gui::Screenshot(version, "look-radios-in-group" + Suffix(true));
    QWidget* radio = Control(hDlg, IDC_VERSION10);
    const int side = 12;
    const QRect indicator(0, (radio->height() - side) / 2, side, side);
    auto inRadio = colours(radio, indicator);
    EXPECT_EQ(inRadio[black] + inRadio[white] + inRadio[grey],
              side * side * radio->devicePixelRatio() * radio->devicePixelRatio())
        << "no shades between: a pixel circle";
    EXPECT_GT(inRadio[black], 20);

    const QImage group = version->grab().toImage();
    const double ratio = group.devicePixelRatio();
    const int middle = version->fontMetrics().height() / 2;
    EXPECT_EQ(group.pixel(int((version->width() - 3) * ratio), int(middle * ratio)) & 0xFFFFFF, black) << "top line";
    EXPECT_EQ(group.pixel(int((version->width() - 1) * ratio), int((version->height() - 1) * ratio)) & 0xFFFFFF, black);
    EXPECT_NE(group.pixel(int((version->width() - 2) * ratio), int((version->height() - 2) * ratio)) & 0xFFFFFF, white)
        << "no etched white line";

    for (int id : {IDC_AATOLERANCE, IDC_LIBPATH}) {
      QWidget* field = Control(hDlg, id);
      gui::Screenshot(field, std::string(field->isEnabled() ? "look-field" : "look-field-disabled") + Suffix(true));
      const QImage image = field->grab().toImage();
      const double r = image.devicePixelRatio();
      const int w = int(field->width() * r), h = int(field->height() * r);
      for (const QPoint p : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, black) << id << " at " << p.x() << "," << p.y();
      EXPECT_EQ(image.pixel(w - int(3 * r), h / 2) & 0xFFFFFF, white) << id << ": white inside, enabled or not";
    }
  });
}

// A push button with the focus is the default while it has it, drawn so; the dotted focus frame of
// a check box or radio button surrounds its caption and leaves the box or circle alone.
TEST(Look, TheFocusedPushButtonIsTheDefaultAndFocusDotsSurroundACaptionOnly) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    const auto isDefault = [hDlg](int id) { return qobject_cast<QPushButton*>(Control(hDlg, id))->isDefault(); };
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_RENDER)));
    EXPECT_TRUE(isDefault(IDC_RENDER));
    gui::Screenshot(Control(hDlg, IDC_RENDER), "look-button-focused" + Suffix(true));
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_EXIT)));
    EXPECT_FALSE(isDefault(IDC_RENDER));
    EXPECT_TRUE(isDefault(IDC_EXIT));
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_INFILE)));
    for (int id : {IDC_INPUTFILE, IDC_OUTPUTFILE, IDC_RENDER, IDC_HELP, IDC_EXIT, IDC_ABOUT})
      EXPECT_FALSE(isDefault(id)) << id << ": the main window has no default button of its own";

    for (const int id : {IDC_AAACTIVE, IDC_VERSION10}) {
      QWidget* button = Control(hDlg, id);
      ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_INFILE)));
      const QImage without = button->grab().toImage();
      ASSERT_TRUE(gui::Focus(button));
      const QImage with = button->grab().toImage();
      gui::Screenshot(button,
                      std::string(id == IDC_AAACTIVE ? "look-check-box" : "look-radio") + "-focused" + Suffix(true));
      QRect dots;
      for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
          if (with.pixel(x, y) != without.pixel(x, y)) dots |= QRect(x, y, 1, 1);
      ASSERT_FALSE(dots.isEmpty()) << id << ": the focus shows";
      const int indicator = button->style()->pixelMetric(
          id == IDC_AAACTIVE ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, button);
      EXPECT_GT(dots.left(), int(indicator * with.devicePixelRatio())) << id << ": the dots leave the box alone";
    }

    OnNextModal([](QWidget* box) {
      HWND hBox = OpenDialogWindows().back();
      auto* ok = qobject_cast<QPushButton*>(WidgetOf(GetDlgItem(hBox, IDOK)));
      auto* cancel = qobject_cast<QPushButton*>(WidgetOf(GetDlgItem(hBox, IDCANCEL)));
      EXPECT_TRUE(ok->isDefault());
      ASSERT_TRUE(gui::Focus(cancel));
      EXPECT_TRUE(cancel->isDefault());
      EXPECT_FALSE(ok->isDefault());
      gui::Screenshot(box, "message-box-cancel-focused" + Suffix(true));
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBox(hDlg, "Enter presses the button that has the focus.", "Lumari", MB_OKCANCEL), IDCANCEL);
  });
}

// Push buttons are grey 192 inside a black outline; grey text is 128, flat.
TEST(Look, ButtonFaceAndGreyTextHaveTheColoursOfWindows31) {
  ProfileFixture profile;  // anti-aliasing is off: its fields are grey
  RunMainWindow([](HWND hDlg) {
    QWidget* render = Control(hDlg, IDC_RENDER);
    const QImage button = render->grab().toImage();
    const double ratio = button.devicePixelRatio();
    const auto at = [&](int x, int y) { return QColor(button.pixel(int(x * ratio), int(y * ratio))); };
    EXPECT_EQ(at(render->width() / 2, 0), QColor(Qt::black)) << "outline";
    EXPECT_EQ(at(render->width() / 2, render->height() - 1), QColor(Qt::black));
    EXPECT_EQ(at(1, render->height() / 2), QColor(255, 255, 255)) << "bevel, lit";
    EXPECT_EQ(at(render->width() - 2, render->height() / 2), QColor(128, 128, 128)) << "bevel, shaded";
    EXPECT_EQ(at(6, 5), QColor(192, 192, 192)) << "face";

    // The grey label beside the tolerance field: its ink is grey text, and nothing is embossed.
    QWidget* label = nullptr;
    for (HWND control : DialogControls(hDlg))
      if (auto* text = qobject_cast<QLabel*>(WidgetOf(control)); text && text->text().startsWith("Tolorence"))
        label = text;
    ASSERT_NE(label, nullptr);
    ASSERT_FALSE(label->isEnabled());
    const QImage text = label->grab().toImage();
    int grey = 0, other = 0;
    for (int y = 0; y < text.height(); ++y)
      for (int x = 0; x < text.width(); ++x) {
        const QColor c(text.pixel(x, y));
        if (c == QColor(192, 192, 192)) continue;
        (c == QColor(128, 128, 128) ? grey : other)++;
      }
    EXPECT_GT(grey, 20);
    if (WidgetOf(hDlg)->font().family() == "MS Sans Serif") {
      EXPECT_EQ(other, 0) << "a bitmap face has no other ink";
    }
  });
}

// No maximise box where the template has none; a minimise box only where it has one; fixed sizes.
TEST(Look, WindowHintsFollowTheStyleBits) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    const auto flags = [](QWidget* window) { return window->windowFlags(); };
    EXPECT_TRUE(flags(WidgetOf(hDlg)) & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags(WidgetOf(hDlg)) & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(WidgetOf(hDlg)->minimumSize(), WidgetOf(hDlg)->maximumSize());

    OnNextModal([&](QWidget* about) {
      EXPECT_FALSE(flags(about) & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
      EXPECT_EQ(about->minimumSize(), about->maximumSize());
      QTest::keyClick(about, Qt::Key_Escape);
    });
    qobject_cast<QPushButton*>(Control(hDlg, IDC_ABOUT))->click();

    OnNextModal([&](QWidget* box) {
      EXPECT_FALSE(flags(box) & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
      QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBox(hDlg, "text", "caption", MB_OK);

    OnNextModal([&](QWidget* picker) {
      EXPECT_FALSE(flags(picker) & Qt::WindowMaximizeButtonHint);
      EXPECT_EQ(picker->minimumSize(), picker->maximumSize());
      QTest::keyClick(picker, Qt::Key_Escape);
    });
    qobject_cast<QPushButton*>(Control(hDlg, IDC_INPUTFILE))->click();
  });
}

}  // namespace
}  // namespace lumari
