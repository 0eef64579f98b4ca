// The main window's state record and the operations that build and drive the window.
// Everything here runs on the UI thread; background tasks reach it only through uiDo.
#pragma once

#include "client/client.h"
#include "screens/answer_view.h"
#include "widgets/label_pair.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QTabWidget;
class QWidget;

namespace vellmore::app {

class Preferences;
class StoryListModel;

struct vellmoreUI {
    Preferences* app = nullptr; // the application's preference store
    QWidget* win = nullptr;     // the main window
    std::shared_ptr<const Client> client;
    std::string market = "global";
    std::string lang = "en";
    std::vector<Story> rows;

    LabelPair status;                 // 0: narrow header, 1: wide header
    LabelPair tape{QString(), false}; // the headline tape, shown in both headers: one line
    bool tapeOn = false;

    AnswerView* researchLog = nullptr;
    QLineEdit* researchEntry = nullptr;
    QWidget* copilot = nullptr;

    StoryListModel* rowsModel = nullptr; // the one model both lists show
    QListView* narrowList = nullptr;
    QListView* wideList = nullptr;
    LabelPair detail; // 0: `detail` on the story page, 1: `wideDetail` in the wide pane
    std::int64_t currentID = 0;
    LabelPair voteNotes; // 0: story page, 1: wide right pane

    QWidget* story = nullptr;      // the narrow story page
    QWidget* wireNarrow = nullptr; // the narrow arrangement
    QWidget* wire = nullptr;       // the adaptive container holding both arrangements
    QLineEdit* base = nullptr;     // the Settings tab's server entry
    QTabWidget* tabs = nullptr;    // the window's content

    QLabel* wideDetail() const { return detail[1]; }
};

// Builds the record and the whole widget tree; the caller puts `tabs` into `win`. The record
// lives as long as the window.
std::unique_ptr<vellmoreUI> newUI(Preferences& app, QWidget* win);

// newUI, with `tabs` made the whole content of `win` (no margin around it), as the program's
// window has it. When `win` is first shown, the keyboard is in the story list on show.
std::unique_ptr<vellmoreUI> newWindowContent(Preferences& app, QWidget* win);

// Shows or hides the assistant overlay and redraws it. While it is up, the wire beneath is out
// of reach of the keyboard and of screen readers and the question entry has the focus; hiding
// it returns the focus to the Vavavud button on show, if the focus was in the overlay.
void showCopilot(vellmoreUI& ui, bool show);

// The story page's "Back to wire" (also Escape, Alt+Left and Backspace on the page): returns
// the narrow arrangement to its list page and the keyboard to the narrow list, on the open row.
void backToWire(vellmoreUI& ui);

// Gives the keyboard to the narrow story page (its "Back to wire" button).
void focusStoryPage(vellmoreUI& ui);

// The first child of the narrow arrangement, its list page (null if it has none).
QWidget* narrowListPage(const vellmoreUI& ui);

// Hands f to the UI thread; f is dropped if the window is gone by then.
void post(const vellmoreUI& ui, std::function<void()> f);

// Screen builders, called by newUI in this order.
QListView* newStoryList(vellmoreUI& ui, bool narrow);
QWidget* header(vellmoreUI& ui, int i);
QWidget* voteBar(vellmoreUI& ui, int i);
QWidget* copilotPanel(vellmoreUI& ui);
QWidget* liveTV(vellmoreUI& ui);
QWidget* companyPanel(vellmoreUI& ui);
QWidget* settings(vellmoreUI& ui);

// Wire actions.
void reload(vellmoreUI& ui);
void open(vellmoreUI& ui, bool narrow, const Story& row);
void spinTape(vellmoreUI& ui);
// Makes both tape labels one line high, elided, and shows `text` on them.
void makeTape(vellmoreUI& ui, const QString& text);
// The strip that holds tape label i in header i: one line high, as wide as the header gives.
QWidget* tapeStrip(vellmoreUI& ui, int i);
// Shows `text` on the tape; the whole text is its tooltip (as plain text) and accessible
// description.
void setTapeText(vellmoreUI& ui, const QString& text);
void cast(vellmoreUI& ui, const std::string& vote);
// Gives the vote buttons of both bars the accessible description that suits currentID ("Open a
// release to vote" while it is 0, none otherwise); the buttons stay enabled. open calls it.
void updateVoteBars(vellmoreUI& ui);
void askResearch(vellmoreUI& ui, const QString& question);

// UTF-8 text from the client to a QString and back.
inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

// The base URL as the user may see it: any password hidden.
QString displayURL(const Client& client);

} // namespace vellmore::app
