// SPDX-License-Identifier: GPL-3.0-or-later
// One help topic as the help window shows it: inline code that does not break, the style of
// Windows 3.1 Help, the text itself, a definition's pop-up and the jumps a screen reader follows.
// Private to the help engine.
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QMimeData>
#include <QTextBrowser>

#include <functional>

class QAccessibleInterface;

namespace lumari {

// Breaks only at blanks inside inline code: a word joiner after each of its other characters
// (Qt would break "--farm" after its first hyphen, or a path at each slash). Copies drop them.
QString UnbreakableCode(const QString& html);
QString WithoutJoiners(QString text);

// Inline code in the fixed face of Windows 3.1, Courier, no taller than the text around it; titles
// in its sans-serif face, bold.
QString HelpStyle(const QFont& face);

// The topic's text, whose copies are plain text without the word joiners.
class TopicText final : public QTextBrowser {
 public:
  explicit TopicText(QWidget* parent, std::function<void()> selectionMoved)
      : QTextBrowser(parent), selectionMoved_(std::move(selectionMoved)) {}

 protected:
  // Tab selects the next jump without a signal of its own.
  bool focusNextPrevChild(bool next) override {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    selectionMoved_();
    return moved;
  }
  void focusOutEvent(QFocusEvent* event) override {
    QTextBrowser::focusOutEvent(event);
    selectionMoved_();
  }
  QMimeData* createMimeDataFromSelection() const override {
    auto* copied = new QMimeData;
    copied->setText(WithoutJoiners(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))));
    return copied;
  }

 private:
  std::function<void()> selectionMoved_;
};

// A definition pops up over the help; any click, on it or anywhere else, and any key close it.
// A label alone would keep the keys and clicks for its text and never close.
class DefinitionPopup final : public QLabel {
 public:
  explicit DefinitionPopup(const QString& html) : QLabel(nullptr, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("definition"));
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setText(html);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(4);
    setStyleSheet(QStringLiteral("background: white; color: black"));
  }

 protected:
  void mousePressEvent(QMouseEvent* /*event*/) override { close(); }
  void keyPressEvent(QKeyEvent* /*event*/) override { close(); }
};

// A jump as a screen reader knows it: a link named by its text, which the reader can follow.
// It lies over the jump's text and takes no click or key of its own; it is focused while the
// topic's keyboard selection is on the jump.
class JumpMarker final : public QWidget {
 public:
  JumpMarker(QWidget* viewport, int start, int end, const QString& text, std::function<void()> follow)
      : QWidget(viewport), start_(start), end_(end), follow_(std::move(follow)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(WithoutJoiners(text));
  }
  int start() const { return start_; }
  int end() const { return end_; }
  bool selected() const { return selected_; }
  void Select(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    QAccessible::State focused;
    focused.focused = true;
    QAccessibleStateChangeEvent change(this, focused);
    QAccessible::updateAccessibility(&change);
    if (selected) {
      QAccessibleEvent focus(this, QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
    }
  }
  void Follow() const { follow_(); }

 private:
  int start_;
  int end_;
  std::function<void()> follow_;
  bool selected_ = false;
};

// Makes the jumps links for a screen reader; installed once with QAccessible::installFactory.
QAccessibleInterface* JumpFactory(const QString& key, QObject* object);

}  // namespace lumari
