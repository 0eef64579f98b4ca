// Search (Ctrl+F): every story the store holds for the current server, found as the person
// types, in a list read like the wire's. It is made the first time Ctrl+F is pressed and lies
// over the Wire tab, in the place of the wire and the Vavavud overlay, until Escape (or "Close")
// returns to where the person was: the same tab, overlay, page and keyboard focus.
//
// The entry is named "Search" for screen readers; the filters are market, language, "Today /
// 7 days / All", "Only kept" and "Mentions my companies" (the companies of the watchlist, as the
// wire marks them). A change starts a search at once, or, when it follows the last one within
// pauseMs, once the changes pause (a burst of keys runs one search), on a background task that
// reads the store; a newer search stops the one
// under way, and results that come late are dropped, so the UI thread never waits for the
// store. The results are newest first; the count line under the filters says how many, and is
// announced. Enter or a click opens a result in the wire's story view (openStoredStory, offline
// too); Escape there comes back to the results, as long as nothing else was opened meanwhile.
//
// UI thread only.
#pragma once

#include "store/story_search.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <stop_token>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vellmore::app {

class SearchResultsModel;
class StoryListView;
struct vellmoreUI;

class SearchPanel final : public QWidget {
    Q_OBJECT

  public:
    // How long a change that follows another closely waits for the next one.
    static constexpr int pauseMs = 30;
    // At most this many results are listed (the count line gives the whole number).
    static constexpr int listLimit = 100;

    explicit SearchPanel(vellmoreUI& ui, QWidget* parent = nullptr);
    ~SearchPanel() override;

    QLineEdit* entry() const { return entry_; }
    StoryListView* results() const { return list_; }
    SearchResultsModel* model() const { return model_; }
    QLabel* countLine() const { return count_; }
    QComboBox* marketFilter() const { return market_; }
    QComboBox* languageFilter() const { return lang_; }
    QComboBox* periodFilter() const { return period_; }
    QCheckBox* onlyKept() const { return onlyKept_; }
    QCheckBox* mentions() const { return mentions_; }

    // A search is waiting for its pause or under way.
    bool searching() const { return pause_.isActive() || running_ != nullptr; }
    // The entry's text that the results on show were found for.
    const QString& shownFor() const { return shownFor_; }

    // Shows the panel over the Wire tab, remembering where the person was (unless the panel
    // is coming back from a story it opened), with the keyboard in the entry.
    void showPanel();
    // Hides it and returns to where the person was.
    void closePanel();
    // Opens result `row` in the wire's story view.
    void openResult(int row);

  signals:
    // A search's results are in the list (`total` found in all).
    void resultsShown(qint64 total);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Origin;
    void schedule();
    void run();
    void setCount(const QString& text, bool tell);
    void backFromStory();
    void stopWatchingStory();

    vellmoreUI& ui_;
    QLineEdit* entry_ = nullptr;
    QPushButton* close_ = nullptr;
    QComboBox* market_ = nullptr;
    QComboBox* lang_ = nullptr;
    QComboBox* period_ = nullptr;
    QCheckBox* onlyKept_ = nullptr;
    QCheckBox* mentions_ = nullptr;
    QLabel* count_ = nullptr;
    StoryListView* list_ = nullptr;
    SearchResultsModel* model_ = nullptr;
    QTimer pause_;
    QElapsedTimer sinceRun_; // since the last search started
    std::shared_ptr<std::stop_source> running_;
    std::uint64_t generation_ = 0;
    QString shownFor_;
    std::unique_ptr<Origin> origin_;
    // The story opened from the results, while Escape on the wire leads back here.
    std::int64_t openedId_ = 0;
};

// Installs Ctrl+F (Search) and Ctrl+D (Keep the open story) on the window. Nothing is built
// until Ctrl+F is first pressed.
void installSearch(vellmoreUI& ui);

// The search panel, made and shown (as Ctrl+F does).
SearchPanel* showSearch(vellmoreUI& ui);

// The search panel, or null while Ctrl+F has not been pressed yet.
SearchPanel* searchPanel(const vellmoreUI& ui);

} // namespace vellmore::app
