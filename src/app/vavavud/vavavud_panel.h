// The Vavavud panel: a question, its answer streamed in, then numbered citations. It lies over
// the Wire tab. While it is up it is a focus scope: Tab and Backtab cycle through its own
// controls only, and Escape asks to close it.
//
// Below the title, the question entry, "Ask" and "Close" come the panel's tools: "Stop" (enabled
// while an answer streams, with "Answering…" beside it), "Copy answer" (also Ctrl+Shift+C) and
// "History", which shows the saved answers beside the answer view (below it on a narrow panel).
// Every answer that ends is saved in the local store; one chosen from the history shows in the
// answer view, read-only, with the time it was asked above it, until an answer streaming into
// the panel or the next Ask takes the view.
#pragma once

#include "client/client.h"
#include "vavavud/answer_history.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace vellmore::app {

struct vellmoreUI;

class AnswerStreams;
class AnswerView;
class CitationLinks;
class HistoryPane;
class AppStore;
struct EndedAnswer;

class VavavudPanel final : public QWidget {
    Q_OBJECT

  public:
    explicit VavavudPanel(QWidget* parent = nullptr);
    // A deletion still waiting for its undo is carried out first.
    ~VavavudPanel() override;

    AnswerView* answer() const { return answer_; }
    QLineEdit* question() const { return question_; }
    QPushButton* askButton() const { return ask_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* historyButton() const { return historyButton_; }
    QLabel* answeringLine() const { return answering_; }
    QLabel* askedLine() const { return asked_; }
    HistoryPane* history() const { return history_; }
    AnswerStreams* streams() const { return streams_; }
    // Under the answer: its citations that open a story the store keeps.
    CitationLinks* citations() const { return citations_; }

    // Asks `question` through `client` in language `lang`: clears the answer, then shows it
    // as it streams in, at most once per frame, and finally with its citations (or the error).
    // A new question takes the view over from one still streaming.
    void ask(std::shared_ptr<const Client> client, const std::string& lang,
             const QString& question);
    // Ends every answer still streaming into the panel with what arrived and a cut-off line.
    void stop();
    // Puts the answer as the view shows it on the clipboard, as plain text.
    void copyAnswer();
    // Shows or hides the history beside the answer.
    void showHistory(bool shown);
    // Shows a saved answer in the answer view, with the time it was asked above it.
    void showEntry(const HistoryEntry& entry);

    // Saves every answer that ends in `store` and lists the saved answers of one server (a
    // store::serverKey), newest first. Until the store is open, saves wait for it.
    void keepHistoryIn(AppStore* store);
    // The server whose answers the history lists; a change lists the new server's answers.
    void setServer(const std::string& serverKey);

    // Asks the user where to export to, given a suggested path; an empty result cancels.
    using PathAsker = std::function<QString(QWidget* parent, const QString& suggested)>;
    // Replaces the file dialog (tests).
    void setExportPathAsker(PathAsker asker) { askPath_ = std::move(asker); }
    // Writes the history's current answer (or every saved answer) as Markdown to a file the user
    // chooses, and says below "Export…" how it went.
    void exportAnswers(bool wholeHistory);

  signals:
    // "Ask", with the question entry's text as typed.
    void askClicked(const QString& question);
    // "Close" or Escape.
    void closeRequested();
    // A citation of the answer on show was activated: the kept story it names.
    void citedStoryChosen(std::int64_t storyId);

  protected:
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void answeringChanged(bool answering);
    void save(const EndedAnswer& answer);
    void reloadHistory();
    void updateButtons();

    QLineEdit* question_ = nullptr;
    AnswerView* answer_ = nullptr;
    QPushButton* ask_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* historyButton_ = nullptr;
    QLabel* answering_ = nullptr;
    QLabel* asked_ = nullptr;
    QSplitter* body_ = nullptr;
    HistoryPane* history_ = nullptr;
    AnswerStreams* streams_ = nullptr;
    CitationLinks* citations_ = nullptr;
    AppStore* store_ = nullptr;
    std::string server_;
    PathAsker askPath_;
    std::int64_t shownId_ = 0; // the saved answer the view shows, while it shows one
    std::unordered_set<std::int64_t> deleted_; // deleted in this run: never listed again
    bool answered_ = false;        // the view holds an answer (or its error), not the greeting
    const char historyWriter_ = 0; // the view's writer while it shows a saved answer
};

// Builds the Vavavud panel, the overlay of the Wire tab (called by newUI).
VavavudPanel* copilotPanel(vellmoreUI& ui);

// Asks Vavavud `question` in the wire's language, on the server in use.
void askResearch(vellmoreUI& ui, const QString& question);

} // namespace vellmore::app
