// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/help_topic.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontInfo>
#include <QRegularExpression>

#include "platform/qt/look.h"

namespace lumari {

namespace {

// Put between the characters of inline code so that Qt finds no place to break a line there;
// WithoutJoiners strips every one of them again.
constexpr QChar kWordJoiner(0x2060);

// Shows a JumpMarker to a screen reader as a link. Its focus follows the marker's selected flag,
// and its one action, press, follows the jump.
class JumpAccessible final : public QAccessibleWidget {
 public:
  explicit JumpAccessible(JumpMarker* marker) : QAccessibleWidget(marker, QAccessible::Link) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    state.focused = Marker()->selected();
    state.linked = true;
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) Marker()->Follow();
  }

 private:
  JumpMarker* Marker() const { return static_cast<JumpMarker*>(widget()); }
};

}  // namespace

// Returns null for any object that is not a JumpMarker, so this factory describes nothing else.
QAccessibleInterface* JumpFactory(const QString& /*key*/, QObject* object) {
  auto* marker = dynamic_cast<JumpMarker*>(object);
  return marker ? new JumpAccessible(marker) : nullptr;
}

// The non-greedy match takes each <tt> span on its own, and text outside the spans is copied
// unchanged. For example, "ab c" becomes "a", joiner, "b c": no joiner goes before a blank, after
// one, or after the last character.
QString UnbreakableCode(const QString& html) {
  static const QRegularExpression code(QStringLiteral("<tt>(.*?)</tt>"));
  QString result;
  qsizetype from = 0;
  for (auto it = code.globalMatch(html); it.hasNext();) {
    const auto match = it.next();
    result += html.mid(from, match.capturedStart(1) - from);
    const QString inside = match.captured(1);
    bool inTag = false, inEntity = false;
    for (qsizetype i = 0; i < inside.size(); ++i) {
      const QChar c = inside[i];
      result += c;
      // Inside a tag (from '<' to '>') or an entity (from '&' to ';') no joiner is added, so
      // markup such as "&amp;" stays whole.
      inTag = c == QLatin1Char('<') || (inTag && c != QLatin1Char('>'));
      inEntity = c == QLatin1Char('&') || (inEntity && c != QLatin1Char(';'));
      const bool last = i + 1 == inside.size();
      if (!inTag && !inEntity && c != QLatin1Char(' ') && c != QLatin1Char('>') && !last &&
          inside[i + 1] != QLatin1Char(' '))
        result += kWordJoiner;
    }
    // The closing "</tt>" is copied with the next stretch of plain text.
    from = match.capturedEnd(1);
  }
  return result + html.mid(from);
}
QString WithoutJoiners(QString text) { return text.remove(kWordJoiner); }

QString HelpStyle(const QFont& face) {
  // Courier's one strike and the stand-ins, DejaVu Sans Mono beside DejaVu Sans, match the text
  // at its own size in pixels.
  const QFont code = DialogFont("Courier", 10);
  // Code takes the body face's pixel size rather than Courier's 10 points, so it is never taller
  // than the text around it.
  const int pixels = QFontInfo(face).pixelSize();
  const QFont title = DialogFont("MS Sans Serif", 10);
  return QStringLiteral(
             "tt { font-family: '%1'; font-size: %2px; } "
             "p.title { font-family: '%3'; font-size: %4pt; font-weight: bold; }")
      .arg(code.family())
      .arg(pixels)
      .arg(title.family())
      .arg(title.pointSize());
}

}  // namespace lumari
