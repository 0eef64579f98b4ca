// The main window's state record: the wire's state and the parts of the window the features
// reach each other through. Built by newUI (window/window_content.h); each operation on it is
// declared beside its definition, in the folder of the feature it belongs to. UI thread only.
//
// Glossary: Vavavud is the assistant that answers questions about companies and markets. The
// window's operations and fields call its overlay `copilot` and a question to it `research`;
// everywhere else the code calls it Vavavud.
#pragma once

#include "core/paired_labels.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QTabWidget;
class QWidget;

namespace vellmore {
class Client;
struct Story;
} // namespace vellmore

namespace vellmore::app {

class AnswerView;
class AppStore;
class KeptStories;
class OfflineWire;
class Preferences;
class ReadMarks;
class ReadingOptions;
class ReleaseNotifier;
class SeenReleases;
class StoryListModel;
class StoryView;
class TrayController;
class VavavudPanel;
class Watchlist;
class WireRefresher;
class WireState;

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
    KeptStories* kept = nullptr;    // the stories kept for good (Keep, Ctrl+D)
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
    VavavudPanel* copilot = nullptr; // the Vavavud panel

    StoryListModel* rowsModel = nullptr; // the one model both lists show
    QListView* narrowList = nullptr;
    QListView* wideList = nullptr;
    PairedLabels detail; // 0: `detail` on the story page, 1: `wideDetail` in the wide pane
    const std::int64_t& currentID;
    PairedLabels voteNotes; // 0: story page, 1: wide right pane

    StoryView* story = nullptr;    // the narrow story page
    QWidget* wireNarrow = nullptr; // the narrow arrangement
    QWidget* wire = nullptr;       // the adaptive container holding both arrangements
    QLineEdit* base = nullptr;     // the Settings tab's server entry
    QTabWidget* tabs = nullptr;    // the window's content

    // The watched quotes of the Company tab, whose companies the story lists mark.
    Watchlist* watchlist = nullptr;

    QLabel* wideDetail() const { return detail[1]; }

    // The reading choices and what puts them to work (reading/); children of `tabs`.
    ReadingOptions* readingOptions = nullptr;
    WireRefresher* refresher = nullptr;
    TrayController* tray = nullptr;
    ReleaseNotifier* notifier = nullptr;     // made when the first notice is due
    SeenReleases* seen = nullptr;            // the store's answer to "which releases are new"
    std::unordered_set<std::int64_t> opened; // releases opened in this run

  private:
    QPointer<QTabWidget> tree_; // `tabs`, while it exists
    friend std::unique_ptr<vellmoreUI> newUI(Preferences& app, QWidget* win);
};

} // namespace vellmore::app
