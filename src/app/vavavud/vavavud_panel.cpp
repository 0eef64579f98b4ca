/*
 * Takes a question, shows its answer as it streams in, and brings saved answers back into the same
 * view. The view's writer tells the two apart: once it is no longer historyWriter_, the
 * textChanged handler forgets shownId_ and hides the time asked. An ended answer goes to the store
 * first and joins the history when its id comes back, while a deletion reaches the store only when
 * its undo has gone. Store results arrive later, so the handlers compare server_ with the server
 * they were started for. copilotPanel builds the panel and ties it to the window's record.
 */
#include "vavavud/vavavud_panel.h"

#include "base/announce.h"
#include "base/app_store.h"
#include "base/client_text.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "store/store.h"
#include "theme/theme.h"
#include "vavavud/answer_export.h"
#include "vavavud/answer_streams.h"
#include "vavavud/answer_view.h"
#include "vavavud/citation_links.h"
#include "vavavud/history_pane.h"
#include "vavavud/overlay.h"
#include "vavavud/saved_answers.h"
#include "widgets/flow_row.h"
#include "widgets/heading.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>

namespace vellmore::app {

namespace {

// From this width on the history stands beside the answer, below it on a narrower panel.
constexpr int sideBySideWidth = 720;

const QString greeting = QStringLiteral("Ask about a company or a market.");

} // namespace

VavavudPanel::VavavudPanel(QWidget* parent) : QWidget(parent), askPath_(askExportPath) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works from any control inside the panel, but not while the focus is elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &VavavudPanel::closeRequested);
    // With Shift, so that plain Ctrl+C still copies a selection in the text fields.
    auto* copyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    copyKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copyKey, &QShortcut::activated, this, &VavavudPanel::copyAnswer);
    // The overlay covers the wire: it paints the window background so nothing shows through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    const int pad = themePadding();
    column->setContentsMargins(pad * 2, pad * 2, pad * 2, pad * 2);
    column->setSpacing(pad);

    auto* title = headingLabel(QStringLiteral("Vavavud"));
    question_ = new QLineEdit;
    question_->setPlaceholderText(QStringLiteral("LHV Group"));
    question_->setAccessibleName(QStringLiteral("Question"));
    ask_ = new QPushButton(QStringLiteral("Ask"));
    auto* close = new QPushButton(QStringLiteral("Close"));

    // The tools, one row under the buttons.
    stop_ = new QPushButton(QStringLiteral("Stop"));
    stop_->setObjectName(QStringLiteral("vavavudStop"));
    stop_->setEnabled(false);
    copy_ = new QPushButton(QStringLiteral("Copy answer"));
    copy_->setObjectName(QStringLiteral("vavavudCopy"));
    copy_->setEnabled(false);
    historyButton_ = new QPushButton(QStringLiteral("History"));
    historyButton_->setObjectName(QStringLiteral("vavavudHistory"));
    historyButton_->setCheckable(true);
    historyButton_->setEnabled(false);
    answering_ = new QLabel;
    answering_->setObjectName(QStringLiteral("vavavudAnswering"));
    answering_->setTextFormat(Qt::PlainText);
    // They wrap onto a second line rather than widen a narrow window.
    auto* tools = new FlowRow(pad);
    tools->addWidget(stop_);
    tools->addWidget(copy_);
    tools->addWidget(historyButton_);
    tools->addWidget(answering_);

    // The answer, with the time a saved one was asked above it, and the history beside it.
    asked_ = new QLabel;
    asked_->setObjectName(QStringLiteral("vavavudAsked"));
    asked_->setTextFormat(Qt::PlainText);
    asked_->hide();
    answer_ = new AnswerView(greeting);
    // In line with the answer's text.
    const int margin = int(answer_->document()->documentMargin());
    asked_->setContentsMargins(margin, 0, 0, 0);
    auto* answerColumn = new QWidget;
    auto* answerLayout = new QVBoxLayout(answerColumn);
    answerLayout->setContentsMargins(0, 0, 0, 0);
    answerLayout->setSpacing(pad);
    answerLayout->addWidget(asked_);
    answerLayout->addWidget(answer_, 1);
    citations_ = new CitationLinks;
    answerLayout->addWidget(citations_);
    history_ = new HistoryPane;
    history_->hide();
    body_ = new QSplitter(Qt::Horizontal);
    body_->setChildrenCollapsible(false);
    body_->addWidget(answerColumn);
    body_->addWidget(history_);
    body_->setStretchFactor(0, 3);
    body_->setStretchFactor(1, 2);

    column->addWidget(title);
    column->addWidget(question_);
    column->addWidget(ask_);
    column->addWidget(close);
    column->addLayout(tools);
    column->addWidget(body_, 1);
    // Each call places its second widget right after its first, so the chain is built from front
    // to back.
    setTabOrder(close, stop_);
    setTabOrder(stop_, copy_);
    setTabOrder(copy_, historyButton_);
    setTabOrder(historyButton_, answer_);
    setTabOrder(answer_, history_->search());
    setTabOrder(history_->search(), history_->list());
    setTabOrder(history_->list(), history_->exportButton());

    streams_ = new AnswerStreams(answer_, this);

    connect(ask_, &QPushButton::clicked, this, [this] { emit askClicked(question_->text()); });
    connect(close, &QPushButton::clicked, this, &VavavudPanel::closeRequested);
    connect(stop_, &QPushButton::clicked, this, &VavavudPanel::stop);
    connect(copy_, &QPushButton::clicked, this, &VavavudPanel::copyAnswer);
    connect(historyButton_, &QPushButton::toggled, this, &VavavudPanel::showHistory);
    connect(streams_, &AnswerStreams::answeringChanged, this, &VavavudPanel::answeringChanged);
    connect(streams_, &AnswerStreams::ended, this, &VavavudPanel::save);
    connect(history_, &HistoryPane::chosen, this, &VavavudPanel::showEntry);
    // An answer that ended in the view: its citations are looked up in the store.
    connect(streams_, &AnswerStreams::ended, this, [this](const EndedAnswer& ended) {
        // If the view holds another text by now, this answer's citations would stand under the
        // wrong one, so they are not looked up.
        if (answer_->text() == ended.text)
            citations_->lookUp(ended.text, store::serverKey(ended.base), store_);
    });
    connect(citations_, &CitationLinks::storyChosen, this, &VavavudPanel::citedStoryChosen);
    // The items come right after the answer for the keyboard.
    connect(citations_, &CitationLinks::linksChanged, this, [this] {
        // Two items give the order answer, first item, second item, search field. Without items
        // the order is left as it is.
        QWidget* previous = answer_;
        for (QWidget* link : citations_->links()) {
            setTabOrder(previous, link);
            previous = link;
        }
        if (previous != answer_) setTabOrder(previous, history_->search());
    });
    connect(history_, &HistoryPane::exportRequested, this, &VavavudPanel::exportAnswers);
    // A deleted answer leaves the view at once; the store forgets it when its undo has gone.
    connect(history_, &HistoryPane::removed, this, [this](const HistoryEntry& entry) {
        // Deleting an answer that is not on show must leave the view alone, above all one that is
        // still being written by a stream.
        if (shownId_ != entry.id || answer_->writer() != &historyWriter_) return;
        shownId_ = 0;
        // Cleared before setText, whose textChanged runs updateButtons: the greeting must not
        // count as an answer to copy.
        answered_ = false;
        asked_->hide();
        answer_->setText(greeting);
        updateButtons();
    });
    connect(history_, &HistoryPane::deleteConfirmed, this, [this](std::int64_t id) {
        // Remembered even without a store, because a read already under way can still return this
        // answer; reloadHistory leaves these ids out.
        deleted_.insert(id);
        if (store_ != nullptr) store_->write([id](store::Store& s) { s.deleteAnswer(id); });
    });
    // Whatever else writes the view (a question's stream, an Ask) ends the saved answer's turn.
    connect(answer_, &QPlainTextEdit::textChanged, this, [this] {
        // The items belong to the answer they were looked up for.
        if (answer_->text() != citations_->answer()) citations_->clear();
        // Also runs inside showEntry, whose setText comes before its setWriter; that is why
        // showEntry sets shownId_ and shows the time only afterwards.
        if (answer_->writer() != &historyWriter_) {
            asked_->hide();
            shownId_ = 0;
        }
        updateButtons();
    });
    HistoryModel* model = history_->model();
    // The first saved answer enables "History", and losing the last one disables it unless the
    // pane is open.
    connect(model, &QAbstractItemModel::modelReset, this, &VavavudPanel::updateButtons);
    connect(model, &QAbstractItemModel::rowsInserted, this, &VavavudPanel::updateButtons);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &VavavudPanel::updateButtons);
}

// Confirms while store_ and deleted_ still exist, since the handler of deleteConfirmed uses both.
// The pane is a child widget and is destroyed only after this class's members, which would be too
// late.
VavavudPanel::~VavavudPanel() {
    history_->confirmDeletion();
}

// Keeps Tab and Shift+Tab inside the panel. It walks the window's focus chain from the focused
// widget and passes over whatever lies outside the panel, so that after the last control comes the
// first again. The chain is a ring: the starting widget is tried last, and false is returned if
// even that one cannot take the focus.
bool VavavudPanel::focusNextPrevChild(bool next) {
    QWidget* from = QApplication::focusWidget();
    // With the focus outside the panel, or nowhere, the walk starts at the panel itself, which the
    // loop below does not accept as a target.
    if (from == nullptr || !isAncestorOf(from)) from = this;
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // A widget with a focus proxy is passed over, as setFocus would hand the focus on to the
        // proxy.
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != from);
    return false;
}

void VavavudPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A panel 720 wide puts the history beside the answer; at 719 it goes below.
    const Qt::Orientation wanted = width() >= sideBySideWidth ? Qt::Horizontal : Qt::Vertical;
    if (body_->orientation() != wanted) body_->setOrientation(wanted);
}

void VavavudPanel::ask(std::shared_ptr<const Client> client, const std::string& lang,
                       const QString& question) {
    // Set before the stream starts, so that the first text it writes already enables "Copy answer"
    // through textChanged.
    answered_ = true;
    asked_->hide();
    streams_->ask(std::move(client), lang, question);
}

void VavavudPanel::stop() {
    streams_->stopAll();
}

void VavavudPanel::copyAnswer() {
    // The shortcut gets here without the button, so the button's state serves as the one rule for
    // whether there is an answer to copy.
    if (!copy_->isEnabled()) return;
    QApplication::clipboard()->setText(answer_->text());
    announce(copy_, QStringLiteral("Answer copied"));
}

void VavavudPanel::showHistory(bool shown) {
    // When called directly, setChecked emits toggled and enters this method a second time; the
    // states agree by then, so it goes no deeper.
    if (historyButton_->isChecked() != shown) historyButton_->setChecked(shown);
    history_->setVisible(shown);
    updateButtons();
}

void VavavudPanel::showEntry(const HistoryEntry& entry) {
    answered_ = true;
    // The entry holds the question of the answer on show, ready to be asked again.
    question_->setText(entry.question);
    // The order matters from here on. The textChanged that this sets off may still see another
    // writer, and would then clear shownId_ and hide the time, so both are set after the text and
    // the writer.
    answer_->setText(entry.text);
    answer_->setWriter(&historyWriter_);
    shownId_ = entry.id;
    answer_->setAccessibleDescription(QString());
    asked_->setText(QStringLiteral("asked ") + askedWhen(entry.asked));
    asked_->show();
    // Comes after setText, because the textChanged handler clears items whose answer is not the
    // text in the view.
    citations_->lookUp(entry.text, server_, store_);
}

void VavavudPanel::answeringChanged(bool answering) {
    answering_->setText(answering ? QStringLiteral("Answering…") : QString());
    answering_->setVisible(answering); // an empty line takes no room in the row
    stop_->setEnabled(answering);
    if (answering) announce(answering_);
}

void VavavudPanel::updateButtons() {
    // The greeting is text in the view too, so a text alone is not enough: answered_ tells whether
    // it is an answer.
    copy_->setEnabled(answered_ && !answer_->text().isEmpty());
    // Enabled while there is something to show, and while shown so that it can be hidden.
    historyButton_->setEnabled(history_->model()->rowCount() > 0 || historyButton_->isChecked());
}

// The store may be null; answers are then shown but not kept. Each call adds its connections, so
// call this once for a store, or every signal would reload the history twice.
void VavavudPanel::keepHistoryIn(AppStore* store) {
    store_ = store;
    if (store_ == nullptr) return;
    connect(store_, &AppStore::opened, this, &VavavudPanel::reloadHistory);
    connect(store_, &AppStore::forgotten, this, &VavavudPanel::reloadHistory);
    // A store that is already open has sent its opened signal before the connection above was
    // made, so the first read is started here.
    if (store_->store() != nullptr) reloadHistory();
}

void VavavudPanel::setServer(const std::string& serverKey) {
    if (serverKey == server_) return;
    server_ = serverKey;
    // The former server's answers go at once, without waiting for the read, which comes back later
    // and is not started at all while no store is open.
    history_->model()->setEntries({});
    reloadHistory();
}

void VavavudPanel::reloadHistory() {
    if (store_ == nullptr || store_->store() == nullptr) return;
    // server_ may change before the read is answered; the copy lets a late result for the former
    // server be recognised and dropped.
    const std::string server = server_;
    history_->confirmDeletion(); // the list read back must not bring it back
    readSavedAnswers(*store_, this, server, [this, server](QList<HistoryEntry> entries) {
        if (server_ != server) return;
        // The confirmation above only hands its write to the store, and the read may not see it
        // yet, so deleted answers are taken out here as well.
        entries.removeIf([&](const HistoryEntry& e) { return deleted_.count(e.id) != 0; });
        history_->model()->setEntries(std::move(entries));
    });
}

void VavavudPanel::save(const EndedAnswer& ended) {
    // A blank question asks nothing: there is no answer to keep.
    if (store_ == nullptr || ended.question.trimmed().isEmpty()) return;
    // The id stays 0 until the store gives one. The entry joins the list only then, so that
    // "Delete" has a real id to work with.
    HistoryEntry entry{0, ended.question, ended.lang, ended.asked, ended.text, ended.end};
    const std::string server = store::serverKey(ended.base);
    keepAnswer(*store_, this, ended, [this, entry, server](std::int64_t id) mutable {
        // If the server changed in the meantime, the answer stays in the store and is listed when
        // its server is set again.
        if (server_ != server) return;
        entry.id = id;
        history_->model()->add(std::move(entry));
    });
}

// The whole history is taken from the model, so a search does not narrow it. The answers are
// gathered before a path is asked for: with none there is no question, and an empty path ends the
// export with the last note unchanged.
void VavavudPanel::exportAnswers(bool wholeHistory) {
    QList<MarkdownAnswer> answers;
    if (wholeHistory) {
        for (const HistoryEntry& e : history_->model()->entries())
            answers.push_back({e.question, e.asked, e.text});
    } else if (const HistoryEntry* e = history_->current()) {
        answers.push_back({e->question, e->asked, e->text});
    }
    if (answers.isEmpty()) return;
    const QString path = askPath_ ? askPath_(this, defaultExportPath(wholeHistory)) : QString();
    if (path.isEmpty()) return;
    history_->setExportNote(exportAnswersTo(path, answers, wholeHistory));
}

// Returns a panel without a parent, for the caller to place, and does not set ui.copilot, which
// askResearch needs to reach the panel. The connections keep the address of ui, so the record has
// to outlive the panel.
VavavudPanel* copilotPanel(vellmoreUI& ui) {
    auto* panel = new VavavudPanel;
    ui.researchLog = panel->answer();
    ui.researchEntry = panel->question();
    vellmoreUI* record = &ui;
    QObject::connect(panel, &VavavudPanel::askClicked, panel,
                     [record](const QString& question) { askResearch(*record, question); });
    QObject::connect(panel, &VavavudPanel::closeRequested, panel,
                     [record] { showCopilot(*record, false); });
    // Set before keepHistoryIn: without a store this reads nothing, so the first read happens once
    // and for the right server.
    panel->setServer(store::serverKey(ui.client->Base));
    QObject::connect(ui.state.get(), &WireState::clientChanged, panel,
                     [record, panel] { panel->setServer(store::serverKey(record->client->Base)); });
    panel->keepHistoryIn(ui.appStore);
    return panel;
}

void askResearch(vellmoreUI& ui, const QString& question) {
    if (ui.researchLog == nullptr) return;
    // The panel gets its own share of the client, so a running answer can keep it when the record
    // moves to another.
    if (VavavudPanel* panel = ui.copilot) panel->ask(ui.client, ui.lang, question);
}

} // namespace vellmore::app
