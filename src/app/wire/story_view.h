// A story view: the story text of the release opened last, scrolling, below its vote bar. Built
// once per arrangement: the narrow story page (with "Back to wire" above the vote bar) and the
// wide right pane. The text follows the wire's state.
#pragma once

#include "client/client.h"
#include "core/wire_layout.h"

#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace vellmore::app {

struct vellmoreUI;

class WireState;
class WrapLabel;

// The story text of `s` as the story view shows it: label, title, time, and `bodyPart` (the
// summary, the body, or the saved text).
QString storyText(const Story& s, const std::string& bodyPart);

class StoryView final : public QWidget {
    Q_OBJECT

  public:
    // `bar` is this view's vote bar (see voteBar).
    StoryView(WireLayout layout, WireState& state, QWidget* bar, QWidget* parent = nullptr);

    WireLayout layout() const { return layout_; }
    QLabel* text() const;
    // The narrow page's "Back to wire" button; null on the wide pane.
    QPushButton* backButton() const { return back_; }

  signals:
    // The narrow page's "Back to wire": its button, Escape, Alt+Left or Backspace on the page.
    void backRequested();

  private:
    WireLayout layout_;
    WrapLabel* text_ = nullptr;
    QPushButton* back_ = nullptr;
};

// Opens `row`, selected in the narrow list (narrow true) or the wide one.
void open(vellmoreUI& ui, bool narrow, const Story& row);

} // namespace vellmore::app
