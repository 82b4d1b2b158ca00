// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>
#include <cmath>
#include <string_view>

namespace lumari {

namespace {

// The bitmap faces of Debian's fonts-wine that dialogs and message boxes name: their strikes, in
// pixels, for the point sizes they serve at 96 dots per inch, and what stands in without them.
struct Strike {
  int pointSize;
  int pixels;
};
struct BitmapFace {
  const char* family;
  const char* file;
  std::array<Strike, 3> strikes;  // a point size of 0 ends the list
  const char* standIn;
  QFont::Weight standInWeight;
};
constexpr std::array<BitmapFace, 3> kBitmapFaces = {{
    {"MS Sans Serif",
     "/usr/share/wine/fonts/ms_sans_serif.ttf",
     {{{8, 13}, {10, 16}, {12, 20}}},
     "DejaVu Sans",
     QFont::Normal},
    // The System face is bold; its 16-pixel strike is the one of a VGA screen.
    {"System", "/usr/share/wine/fonts/system.ttf", {{{10, 16}, {0, 0}, {0, 0}}}, "DejaVu Sans", QFont::Bold},
    // The fixed face of Help's inline code.
    {"Courier", "/usr/share/wine/fonts/courier.ttf", {{{10, 13}, {0, 0}, {0, 0}}}, "DejaVu Sans Mono", QFont::Normal},
}};

std::array<int, kBitmapFaces.size()>& BitmapFaceIds() {
  static std::array<int, kBitmapFaces.size()> ids = [] {
    std::array<int, kBitmapFaces.size()> none;
    none.fill(-1);
    return none;
  }();
  return ids;
}

// The system colours of Windows 3.1.
const QColor kFace(192, 192, 192);
const QColor kShadow(128, 128, 128);
const QColor kHighlight(255, 255, 255);
const QColor kGrayText(128, 128, 128);

QPalette ClassicPalette() {
  QPalette palette(Qt::black, kFace, kHighlight, kShadow, kShadow, Qt::black, Qt::white, Qt::black, kFace);
  palette.setColor(QPalette::Button, kFace);
  palette.setColor(QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  // Disabled text is the system's grey text, flat: no emboss.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, kGrayText);
  palette.setColor(QPalette::Disabled, QPalette::Light, kFace);
  palette.setColor(QPalette::Disabled, QPalette::Base, kFace);
  return palette;
}

// Qt's Windows style with the controls of Windows 3.1 drawn over it.
class ClassicStyle final : public QProxyStyle {
 public:
  ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    switch (element) {
      case PE_PanelButtonCommand: DrawPushButton(option, painter); return;
      case PE_IndicatorCheckBox: DrawCheckBox(option, painter); return;
      case PE_IndicatorRadioButton: DrawRadioButton(option, painter); return;
      case PE_FrameDefaultButton: return;  // part of the push button's own frame
      case PE_FrameLineEdit: DrawEditFrame(option, painter); return;
      case PE_PanelLineEdit:
        // A disabled field stays white; only its text turns grey.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
          QStyleOptionFrame panel(*frame);
          panel.palette.setColor(QPalette::Disabled, QPalette::Base,
                                 frame->palette.color(QPalette::Active, QPalette::Base));
          QProxyStyle::drawPrimitive(element, &panel, painter, widget);
          return;
        }
        break;
      default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (control == CC_GroupBox) {
      if (const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
        DrawGroupBox(group, painter, widget);
        return;
      }
    }
    if (control == CC_ComboBox) {
      if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option); combo && !combo->editable) {
        DrawDropDownList(combo, painter, widget);
        return;
      }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }

  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole) const override {
    // Disabled text in the grey text colour, never embossed.
    if (text.isEmpty()) return;
    const QPen saved = painter->pen();
    // Without a role the painter's pen is the colour: a focused list's item is white on the
    // highlight.
    if (!enabled)
      painter->setPen(kGrayText);
    else if (textRole != QPalette::NoRole)
      painter->setPen(palette.color(textRole));
    painter->drawText(rect, flags, text);
    painter->setPen(saved);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_ButtonDefaultIndicator: return 0;
      case PM_ButtonShiftHorizontal:
      case PM_ButtonShiftVertical: return 1;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

 private:
  // A black outline with its corners cut, a bevel of white above and left, dark grey below and
  // right, two pixels deep (one when pressed); the default button's outline is two pixels.
  static void DrawPushButton(const QStyleOption* option, QPainter* painter) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
    const bool down = option->state & (State_Sunken | State_On);
    QRect r = option->rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(r.adjusted(1, 1, -1, -1), kFace);
    painter->setPen(Qt::black);
    const int outline = isDefault ? 2 : 1;
    for (int i = 0; i < outline; ++i) {
      const QRect o = r.adjusted(i, i, -i, -i);
      painter->drawLine(o.left() + 1, o.top(), o.right() - 1, o.top());
      painter->drawLine(o.left() + 1, o.bottom(), o.right() - 1, o.bottom());
      painter->drawLine(o.left(), o.top() + 1, o.left(), o.bottom() - 1);
      painter->drawLine(o.right(), o.top() + 1, o.right(), o.bottom() - 1);
    }
    r.adjust(outline, outline, -outline, -outline);
    if (down) {
      painter->setPen(kShadow);
      painter->drawLine(r.topLeft(), r.topRight());
      painter->drawLine(r.topLeft(), r.bottomLeft());
    } else {
      for (int i = 0; i < 2; ++i) {
        const QRect b = r.adjusted(i, i, -i, -i);
        painter->setPen(kHighlight);
        painter->drawLine(b.left(), b.top(), b.right() - 1, b.top());
        painter->drawLine(b.left(), b.top(), b.left(), b.bottom() - 1);
        painter->setPen(kShadow);
        painter->drawLine(b.left(), b.bottom(), b.right(), b.bottom());
        painter->drawLine(b.right(), b.top(), b.right(), b.bottom());
      }
    }
    painter->restore();
  }

  // A white square in a black frame; checked, an X from corner to corner.
  static void DrawCheckBox(const QStyleOption* option, QPainter* painter) {
    const int side = std::min(option->rect.width(), option->rect.height());
    const QRect box(option->rect.x(), option->rect.y() + (option->rect.height() - side) / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(box, option->state & State_Enabled ? Qt::white : kFace);
    painter->setPen(Qt::black);
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    if (option->state & State_On) {
      const QRect inner = box.adjusted(1, 1, -2, -2);
      painter->setPen(option->state & State_Enabled ? Qt::black : kGrayText);
      painter->drawLine(inner.topLeft(), inner.bottomRight());
      painter->drawLine(inner.topRight(), inner.bottomLeft());
    }
    painter->restore();
  }

  // A white circle in a black ring, pixel by pixel as Windows 3.1 drew it; chosen, a black dot.
  static void DrawRadioButton(const QStyleOption* option, QPainter* painter) {
    static constexpr std::array<std::string_view, 12> kRing = {
        "....kkkk....", "..kkwwwwkk..", ".kwwwwwwwwk.", ".kwwwwwwwwk.", "kwwwwwwwwwwk", "kwwwwwwwwwwk",
        "kwwwwwwwwwwk", "kwwwwwwwwwwk", ".kwwwwwwwwk.", ".kwwwwwwwwk.", "..kkwwwwkk..", "....kkkk....",
    };
    static constexpr std::array<std::string_view, 4> kDot = {".kk.", "kkkk", "kkkk", ".kk."};
    const bool enabled = option->state & State_Enabled;
    const int side = static_cast<int>(kRing.size());
    const QPoint origin(option->rect.x(), option->rect.y() + (option->rect.height() - side) / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const char pixel = kRing[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        if (pixel != '.')
          painter->fillRect(origin.x() + x, origin.y() + y, 1, 1,
                            pixel == 'k' ? Qt::black
                            : enabled    ? Qt::white
                                         : kFace);
      }
    if (option->state & State_On)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          if (kDot[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'k')
            painter->fillRect(origin.x() + 4 + x, origin.y() + 4 + y, 1, 1, enabled ? Qt::black : kGrayText);
    painter->restore();
  }

  // One line of a pixel around the rectangle, whole pixels at any scale.
  static void DrawOutline(QPainter* painter, const QRect& r, const QColor& colour) {
    painter->fillRect(r.left(), r.top(), r.width(), 1, colour);
    painter->fillRect(r.left(), r.bottom(), r.width(), 1, colour);
    painter->fillRect(r.left(), r.top(), 1, r.height(), colour);
    painter->fillRect(r.right(), r.top(), 1, r.height(), colour);
  }

  // An edit field's border is one black line all round, enabled or not.
  static void DrawEditFrame(const QStyleOption* option, QPainter* painter) {
    DrawOutline(painter, option->rect, Qt::black);
  }

  // A drop-down list: a white field in a black line, its button beside it with an arrow over a
  // bar; focused, the item on the highlight. The item's text follows in the painter's pen.
  void DrawDropDownList(const QStyleOptionComboBox* option, QPainter* painter, const QWidget* widget) const {
    const bool enabled = option->state & State_Enabled;
    const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    const QRect field = option->rect.adjusted(0, 0, -arrow.width(), 0);
    painter->fillRect(field, option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    DrawOutline(painter, field.adjusted(0, 0, 1, 0), Qt::black);
    QStyleOptionButton button;
    button.rect = QRect(field.right() + 1, option->rect.top(), arrow.width(), option->rect.height());
    button.state = option->state & ~State_HasFocus;
    if (!(option->activeSubControls & SC_ComboBoxArrow) || !(option->state & State_Sunken))
      button.state &= ~(State_Sunken | State_On);
    DrawPushButton(&button, painter);
    const QPoint centre = button.rect.center() + (button.state & State_Sunken ? QPoint(1, 1) : QPoint());
    const QColor ink = enabled ? Qt::black : kGrayText;
    for (int row = 0; row < 4; ++row)
      painter->fillRect(centre.x() - 3 + row, centre.y() - 3 + row, 7 - 2 * row, 1, ink);
    painter->fillRect(centre.x() - 3, centre.y() + 3, 7, 1, ink);
    if ((option->state & State_HasFocus) && enabled) {
      painter->fillRect(subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget),
                        option->palette.color(QPalette::Highlight));
      painter->setPen(option->palette.color(QPalette::HighlightedText));
    } else {
      painter->setPen(enabled ? option->palette.color(QPalette::Text) : kGrayText);
    }
  }

  // Windows 3.1 drew a group box without CTL3D as one black line around the group, its caption
  // over the top line on the dialog's own background, which the line stops for.
  void DrawGroupBox(const QStyleOptionGroupBox* option, QPainter* painter, const QWidget* widget) const {
    const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    const int middle = option->rect.top() + option->fontMetrics.height() / 2;
    const QRect frame(option->rect.left(), middle, option->rect.width(), option->rect.bottom() - middle + 1);
    painter->save();
    DrawOutline(painter, frame, Qt::black);
    if (!option->text.isEmpty()) {
      const QRect gap = label.adjusted(-1, 0, 1, 0);
      painter->fillRect(gap, option->palette.color(QPalette::Window));
      painter->setPen(option->state & State_Enabled ? option->palette.color(QPalette::WindowText) : kGrayText);
      painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, option->text);
    }
    painter->restore();
  }
};

}  // namespace

bool LoadBitmapDialogFace() {
  bool all = true;
  for (std::size_t i = 0; i < kBitmapFaces.size(); ++i) {
    int& id = BitmapFaceIds()[i];
    if (id < 0) id = QFontDatabase::addApplicationFont(QString::fromLatin1(kBitmapFaces[i].file));
    all = all && id >= 0;
  }
  return all;
}

void UnloadBitmapDialogFace() {
  for (int& id : BitmapFaceIds()) {
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
    id = -1;
  }
}

void InstallClassicLook() {
  QApplication::setStyle(new ClassicStyle);
  QApplication::setPalette(ClassicPalette());
  LoadBitmapDialogFace();
}

QFont DialogFont(std::string_view faceName, int pointSize) {
  const QString face = QString::fromUtf8(faceName.data(), static_cast<qsizetype>(faceName.size()));
  for (std::size_t i = 0; i < kBitmapFaces.size(); ++i) {
    const BitmapFace& bitmap = kBitmapFaces[i];
    if (face != QLatin1String(bitmap.family)) continue;
    // The size in points that the screen's pixels make of it, as Windows chose a strike.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const double devicePoints = pointSize * ratio * dpi / 96.0;
    if (BitmapFaceIds()[i] >= 0)
      for (const Strike& strike : bitmap.strikes)
        if (strike.pointSize > 0 && std::abs(strike.pointSize - devicePoints) < 0.5) {
          QFont font(face);
          font.setPointSizeF(strike.pixels / ratio * 72.0 / dpi);
          font.setStyleStrategy(QFont::NoAntialias);
          // Qt's font database knows only the first strike of a face loaded from a file: a
          // larger one would be the first strike spread out. The stand-in scales cleanly.
          if (QFontInfo(font).pixelSize() * ratio == strike.pixels) return font;
        }
    QFont font(QString::fromLatin1(bitmap.standIn), pointSize, bitmap.standInWeight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
  }
  QFont font(face, pointSize);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace lumari
