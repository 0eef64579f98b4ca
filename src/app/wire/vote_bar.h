// A vote bar: Up, Neutral and Down on the release opened last, and the outcome note. The note
// follows the wire's state. The buttons are always enabled; while no release is open (the
// state's currentID is 0) they send nothing and tell screen readers to open a release first.
#pragma once

#include "core/wire_layout.h"

#include <QWidget>

#include <string>

class QLabel;

namespace vellmore::app {

struct vellmoreUI;

class WireState;

class VoteBar final : public QWidget {
    Q_OBJECT

  public:
    explicit VoteBar(WireState& state, QWidget* parent = nullptr);

    QLabel* note() const { return note_; }

  signals:
    // A button was pressed: `vote` is "up", "neutral" or "down".
    void voteChosen(const std::string& vote);

  private:
    void followCurrent();

    WireState& state_;
    QLabel* note_ = nullptr;
};

// Builds one arrangement's vote bar, connected to cast (called by newUI).
VoteBar* voteBar(vellmoreUI& ui, WireLayout layout);

// Sends a vote ("up", "neutral" or "down") for the open release; the note shows the tally.
void cast(vellmoreUI& ui, const std::string& vote);

} // namespace vellmore::app
