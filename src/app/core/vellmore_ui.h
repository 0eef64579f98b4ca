// The main window's state record and the operations that build and drive the window.
// Everything here runs on the UI thread; background tasks reach it only through uiDo.
//
// Glossary: Vavavud is the assistant that answers questions about companies and markets. The
// window's operations and fields call its overlay `copilot` and a question to it `research`;
// everywhere else the code calls it Vavavud.
#pragma once

#include "base/client_text.h"
#include "client/client.h"
#include "core/wire_layout.h"
#include "core/wire_state.h"
#include "vavavud/answer_view.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QLineEdit;
class QListView;
class QTabWidget;
class QWidget;

namespace vellmore::app {

class AppStore;
class CompanyTab;
class LiveTVTab;
class OfflineWire;
class Preferences;
class ReadMarks;
class ReadingOptions;
class ReleaseNotifier;
class SeenReleases;
class TrayController;
class WireRefresher;
class SettingsTab;
class StoryListModel;
class StoryListView;
class VavavudPanel;
class VoteBar;
class Watchlist;
class WireHeader;

// The two labels, one per arrangement, that show one text of the wire's state: entry 0 is the
// narrow arrangement's, entry 1 the wide one's. Both follow the state; setText writes the text
// to the state, so both show it.
class PairedLabels {
  public:
    PairedLabels() = default;
    PairedLabels(QLabel* narrow, QLabel* wide, std::function<void(const QString&)> write);

    QLabel* operator[](int i) const { return labels_.at(std::size_t(i)); }
    QString text() const;
    void setText(const QString& text) const;

  private:
    std::array<QLabel*, 2> labels_{};
    std::function<void(const QString&)> write_;
};

struct vellmoreUI {
    vellmoreUI();
    // Deletes the widget tree if the window has not already done so, before anything the
    // tree's connections reach goes.
    ~vellmoreUI();
    vellmoreUI(const vellmoreUI&) = delete;
    vellmoreUI& operator=(const vellmoreUI&) = delete;

    // The owner of the wire's data; `client`, `market`, `lang`, `rows` and `currentID` below
    // read it, and writes go through its setters.
    const std::unique_ptr<WireState> state;

    Preferences* app = nullptr;     // the application's preference store
    AppStore* appStore = nullptr;   // what the window keeps between runs; opens after first paint
    ReadMarks* readMarks = nullptr; // which rows on screen were opened before
    OfflineWire* offline = nullptr; // saving the wire, and the saved wire offered offline
    QWidget* win = nullptr;         // the main window
    const std::shared_ptr<const Client>& client;
    const std::string& market;
    const std::string& lang;
    const std::vector<Story>& rows;

    PairedLabels status; // 0: narrow header, 1: wide header
    PairedLabels tape;   // the headline tape, shown in both headers: one line
    bool tapeOn = false;

    AnswerView* researchLog = nullptr;
    QLineEdit* researchEntry = nullptr;
    QWidget* copilot = nullptr; // the Vavavud panel

    StoryListModel* rowsModel = nullptr; // the one model both lists show
    QListView* narrowList = nullptr;
    QListView* wideList = nullptr;
    PairedLabels detail; // 0: `detail` on the story page, 1: `wideDetail` in the wide pane
    const std::int64_t& currentID;
    PairedLabels voteNotes; // 0: story page, 1: wide right pane

    QWidget* story = nullptr;      // the narrow story page
    QWidget* wireNarrow = nullptr; // the narrow arrangement
    QWidget* wire = nullptr;       // the adaptive container holding both arrangements
    QLineEdit* base = nullptr;     // the Settings tab's server entry
    QTabWidget* tabs = nullptr;    // the window's content

    // The watched quotes of the Company tab, whose companies the story lists mark.
    Watchlist* watchlist = nullptr;

    QLabel* wideDetail() const { return detail[1]; }

    // The reading choices and what puts them to work (reading/reading.h); children of `tabs`.
    ReadingOptions* reading = nullptr;
    WireRefresher* refresher = nullptr;
    TrayController* tray = nullptr;
    ReleaseNotifier* notifier = nullptr;     // made when the first notice is due
    SeenReleases* seen = nullptr;            // the store's answer to "which releases are new"
    std::unordered_set<std::int64_t> opened; // releases opened in this run

  private:
    QPointer<QTabWidget> tree_; // `tabs`, while it exists
    friend std::unique_ptr<vellmoreUI> newUI(Preferences& app, QWidget* win);
};

// Builds the record and the whole widget tree; the caller puts `tabs` into `win`. The record
// lives as long as the window.
std::unique_ptr<vellmoreUI> newUI(Preferences& app, QWidget* win);

// newUI, with `tabs` made the whole content of `win` (no margin around it), as the program's
// window has it. When `win` is first shown, the keyboard is in the story list on show.
std::unique_ptr<vellmoreUI> newWindowContent(Preferences& app, QWidget* win);

// Shows or hides the Vavavud overlay and redraws it. While it is up, the wire beneath is out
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

// Screen builders, called by newUI in this order. Each makes its screen and connects it to the
// operations below.
StoryListView* newStoryList(vellmoreUI& ui, WireLayout layout);
WireHeader* header(vellmoreUI& ui, WireLayout layout);
VoteBar* voteBar(vellmoreUI& ui, WireLayout layout);
VavavudPanel* copilotPanel(vellmoreUI& ui);
LiveTVTab* liveTV(vellmoreUI& ui);
CompanyTab* companyPanel(vellmoreUI& ui);
SettingsTab* settings(vellmoreUI& ui);

// Wire actions.
void reload(vellmoreUI& ui);
// Opens `row`, selected in the narrow list (narrow true) or the wide one.
void open(vellmoreUI& ui, bool narrow, const Story& row);
void spinTape(vellmoreUI& ui);
void cast(vellmoreUI& ui, const std::string& vote);
void askResearch(vellmoreUI& ui, const QString& question);

} // namespace vellmore::app
