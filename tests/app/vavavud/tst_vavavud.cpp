// The Vavavud panel's tools in the window, against the scripted server, driven with real keys
// and clicks: Stop with its "Answering…" line, Copy answer, and the history kept in the local
// store across windows, with search, Delete, a saved answer shown with its time, and Export….
#include "base/announce.h"
#include "base/app_store.h"
#include "settings/saved_data.h"
#include "store/store.h"
#include "theme/theme.h"
#include "ui_fixture.h"
#include "vavavud/answer_history.h"
#include "vavavud/answer_markdown.h"
#include "vavavud/answer_streams.h"
#include "vavavud/answer_view.h"
#include "vavavud/history_pane.h"
#include "vavavud/vavavud_panel.h"
#include "window/startup.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

std::string tokenLine(const std::string& token) {
    return "data: {\"token\":\"" + token + "\"}\n\n";
}

const std::string twoCitations =
    "data: {\"citations\":[{\"n\":1,\"label\":\"Wire\",\"title\":\"Banks\"},"
    "{\"n\":2,\"label\":\"LHV\",\"title\":\"Q3 report\"}]}\n\n";

int answeringAlerts = 0;

} // namespace

class VavavudTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;
    std::atomic<int> openStreams{0};

    VavavudPanel* panel() const { return qobject_cast<VavavudPanel*>(ui->copilot); }
    HistoryModel* historyModel() const { return panel()->history()->model(); }

    void build(int width = 1100) {
        buildWindow();
        QVERIFY(window->showAt(width, 800));
        QApplication::setActiveWindow(&window->widget);
        QTRY_VERIFY(ui->appStore->store() != nullptr);
        showCopilot(*ui, true);
    }

    // Types the question into the entry and presses Ask with the keyboard.
    void askWithKeys(const QString& question) {
        ui->researchEntry->setFocus();
        ui->researchEntry->clear();
        QTest::keyClicks(ui->researchEntry, question);
        QTest::keyClick(ui->researchEntry, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Ask"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }

    // Answers with numbered words, one every 10 ms, and never ends. The words begin with "a" for
    // a question that holds "first", with "w" otherwise.
    test::Handler endless() {
        // The server itself, not the member that points to it, which cleanup() resets while the
        // stream still runs.
        test::TestServer* served = server.get();
        return [this, served](const httplib::Request& req, httplib::Response& res) {
            const char letter = req.body.find("first") != std::string::npos ? 'a' : 'w';
            res.set_chunked_content_provider(
                "text/event-stream", [this, served, letter](std::size_t, httplib::DataSink& sink) {
                    ++openStreams;
                    for (int i = 0; !served->stopping(); ++i) {
                        std::string word = std::to_string(i);
                        word.insert(word.begin(), letter);
                        word.push_back(' ');
                        const std::string line = tokenLine(word);
                        if (!sink.write(line.data(), line.size())) break;
                        std::this_thread::sleep_for(10ms);
                    }
                    --openStreams;
                    return false;
                });
        };
    }

    void answerWith(const std::string& body) {
        server->on("POST", "/api/chat", server->stream({{0ms, body}}));
    }

    // Answers saved straight into the store this test's windows use, before any window opens.
    void seed(const std::vector<std::pair<std::string, std::string>>& questionsAndAnswers) {
        store::Options options;
        options.path = store::defaultStorePath();
        auto s = store::Store::open(options);
        const auto now = std::chrono::system_clock::now();
        int minutes = int(questionsAndAnswers.size());
        for (const auto& [q, a] : questionsAndAnswers) {
            store::Answer answer;
            answer.server = store::serverKey(server->url());
            answer.question = q;
            answer.lang = "en";
            answer.at = now - std::chrono::minutes(minutes--);
            answer.text = a;
            s->saveAnswer(answer);
        }
        s->flush();
    }

    QStringList questionsListed() const {
        QStringList out;
        const QAbstractItemModel* shown = panel()->history()->list()->model();
        for (int r = 0; r < shown->rowCount(); ++r)
            out << shown->index(r, 0).data(HistoryModel::QuestionRole).toString();
        return out;
    }

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        installTheme(*qApp, inkTheme()); // as the program has it: its padding and buttons
        observeAnnouncements([](QWidget* source) {
            if (source->objectName() == QStringLiteral("vavavudAnswering")) {
                QCOMPARE(QAccessible::queryAccessibleInterface(source)->text(QAccessible::Name),
                         QStringLiteral("Answering…"));
                ++answeringAlerts;
            }
        });
    }

    void init() {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
        serve(QStringLiteral("test.vellmore.vavavud"));
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        answeringAlerts = 0;
    }

    void cleanup() {
        window.reset();
        server.reset();
        data.reset();
    }

    // The store waits for the window's first paint.
    void storeOpensAfterTheFirstPaint() {
        buildWindow();
        QTest::qWait(50);
        QVERIFY(ui->appStore->store() == nullptr);
        QVERIFY(window->showAt(800, 600));
        QTRY_VERIFY(ui->appStore->store() != nullptr);
        QVERIFY(ui->appStore->store()->available());
    }

    // While an answer streams, "Answering…" (announced once) and Stop; Stop ends the stream
    // that never ends at once with what arrived and the cut-off line, ends the call through
    // its cancellation handle, and the stopped answer is in the history.
    void stopEndsAStreamThatNeverEnds() {
        server->on("POST", "/api/chat", endless());
        build();
        VavavudPanel* p = panel();
        QCOMPARE(p->answeringLine()->text(), QString());
        QVERIFY(!p->stopButton()->isEnabled());

        askWithKeys(QStringLiteral("first"));
        QTRY_VERIFY(ui->researchLog->text().startsWith(QStringLiteral("a0 a1 a2 ")));
        QCOMPARE(p->answeringLine()->text(), QStringLiteral("Answering…"));
        QVERIFY(p->stopButton()->isEnabled());
        QVERIFY(p->askButton()->isEnabled()); // Ask stays enabled
        // A second question while the first streams: still one announcement.
        askWithKeys(QStringLiteral("second"));
        QTRY_COMPARE(openStreams.load(), 2);
        QTRY_VERIFY(ui->researchLog->text().startsWith(QStringLiteral("w0 w1 ")));
        QCOMPARE(answeringAlerts, 1);

        p->stopButton()->setFocus();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(p->stopButton(), Qt::Key_Space);
        const qint64 shownAfter = clock.elapsed();
        // The view shows whichever question's update came last, now ended by the cut-off line.
        const QString shown = ui->researchLog->text();
        QVERIFY2((shown.startsWith(QStringLiteral("w0 w1")) ||
                  shown.startsWith(QStringLiteral("a0 a1"))) &&
                     shown.endsWith(QStringLiteral("\n\nanswer cut off: stopped")),
                 qPrintable(shown));
        QCOMPARE(p->answeringLine()->text(), QString());
        QVERIFY(!p->stopButton()->isEnabled());
        while ((p->streams()->callsRunning() > 0 || openStreams.load() > 0) &&
               clock.elapsed() < 2000)
            QTest::qWait(1);
        QCOMPARE(p->streams()->callsRunning(), 0);
        QCOMPARE(openStreams.load(), 0);
        qInfo("cut-off line shown %lld ms after Stop; both calls ended and the server saw both "
              "go %lld ms after Stop",
              shownAfter, clock.elapsed());
        QTest::qWait(100);
        QCOMPARE(ui->researchLog->text(), shown); // nothing arrives after Stop

        // Both stopped answers are kept, each with what arrived and the cut-off line.
        QTRY_COMPARE(historyModel()->rowCount(), 2);
        QCOMPARE(questionsListed(), (QStringList{"second", "first"}));
        const HistoryEntry second = historyModel()->entry(0);
        const HistoryEntry first = historyModel()->entry(1);
        QCOMPARE(second.end, AnswerOutcome::Stopped);
        QCOMPARE(first.end, AnswerOutcome::Stopped);
        QVERIFY2(first.text.startsWith(QStringLiteral("a0 a1 a2 ")) &&
                     first.text.endsWith(QStringLiteral("\n\nanswer cut off: stopped")),
                 qPrintable(first.text));
        QVERIFY2(second.text.startsWith(QStringLiteral("w0 w1 ")) &&
                     second.text.endsWith(QStringLiteral("\n\nanswer cut off: stopped")),
                 qPrintable(second.text));
        QVERIFY(shown == first.text || shown == second.text);

        // A new question is announced again.
        askWithKeys(QStringLiteral("third"));
        QTRY_COMPARE(p->answeringLine()->text(), QStringLiteral("Answering…"));
        QCOMPARE(answeringAlerts, 2);
    }

    // Copy answer, and Ctrl+Shift+C anywhere in the panel, put exactly the text shown on the
    // clipboard: the answer and its citation lines; a saved answer likewise.
    void copyPutsTheShownTextOnTheClipboard() {
        answerWith(tokenLine("  LHV ") + tokenLine("grew. ") + twoCitations);
        build();
        QVERIFY(!panel()->copyButton()->isEnabled()); // nothing but the greeting yet
        askWithKeys(QStringLiteral("LHV?"));
        const QString expected = QStringLiteral("LHV grew.\n\n1. Wire — Banks\n2. LHV — Q3 report");
        QTRY_COMPARE(ui->researchLog->text(), expected);
        QApplication::clipboard()->clear();
        QTest::mouseClick(panel()->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), expected);

        QApplication::clipboard()->setText(QStringLiteral("other"));
        ui->researchEntry->setFocus();
        QTest::keyClick(ui->researchEntry, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(ui->researchEntry->text(), QStringLiteral("LHV?")); // the key typed nothing
        QApplication::clipboard()->setText(QStringLiteral("other"));
        ui->researchLog->setFocus();
        QTest::keyClick(ui->researchLog, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);

        QTRY_COMPARE(historyModel()->rowCount(), 1);
        panel()->showEntry(HistoryEntry{
            0, QStringLiteral("Old?"), QStringLiteral("en"), QDateTime::currentDateTime(),
            QStringLiteral("Old answer\n\n1. A — B"), AnswerOutcome::Finished});
        QTest::mouseClick(panel()->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Old answer\n\n1. A — B"));

        // Hidden, the panel's key does nothing.
        showCopilot(*ui, false);
        QApplication::clipboard()->setText(QStringLiteral("other"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("other"));
    }

    // At 390 units, with the question asked at start (-ask), the panel's rows fit the window
    // before, while and after the answer streams, with the history shown too: nothing widens a
    // narrow window.
    void narrowWindowStaysNarrow() {
        seed({{"Older question", "Older answer."}});
        server->on(
            "POST", "/api/chat",
            server->stream({{0ms, tokenLine("LHV ")}, {400ms, tokenLine("grew.") + twoCitations}}));
        Options options;
        options.window = "390x844";
        options.ask = "LHV?";
        std::unique_ptr<MainWindow> main = startMainWindow(options, *prefs);
        showMainWindow(*main);
        QVERIFY(QTest::qWaitForWindowExposed(&main->window));
        ui = main->ui.get();
        QWidget& win = main->window;
        // What does not fit, or nothing.
        const auto misfit = [&]() -> QString {
            if (win.width() != 390 || win.minimumSizeHint().width() > 390)
                return QStringLiteral("%1 wide, at least %2")
                    .arg(win.width())
                    .arg(win.minimumSizeHint().width());
            for (QPushButton* b : {panel()->stopButton(), panel()->copyButton(),
                                   panel()->historyButton(), panel()->askButton()}) {
                const QRect r(b->mapTo(&win, QPoint(0, 0)), b->size());
                if (!win.rect().contains(r)) return b->text();
            }
            return QString();
        };
        QVERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        QTRY_COMPARE(panel()->answeringLine()->text(), QStringLiteral("Answering…"));
        QTest::qWait(50);
        QVERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        QTRY_VERIFY(ui->researchLog->text().startsWith(QStringLiteral("LHV grew.")));
        QTRY_VERIFY(!panel()->stopButton()->isEnabled());
        QTest::qWait(50);
        QVERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        QTRY_VERIFY(panel()->historyButton()->isEnabled());
        QTest::keyClick(panel()->historyButton(), Qt::Key_Space);
        QVERIFY(panel()->history()->isVisible());
        QTest::qWait(50);
        QVERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        main.reset();
        ui = nullptr;
    }

    // An answer asked in one window is in the history of a new window on the same data folder;
    // chosen, it shows read-only with the time it was asked above it until the next Ask.
    void historySurvivesANewWindow() {
        answerWith(tokenLine("Banks ") + tokenLine("led.") + twoCitations);
        build();
        askWithKeys(QStringLiteral("Tallinn index?"));
        QTRY_COMPARE(historyModel()->rowCount(), 1);
        const QString shown = ui->researchLog->text();
        window.reset();

        build();
        QTRY_COMPARE(historyModel()->rowCount(), 1);
        const HistoryEntry saved = historyModel()->entry(0);
        QCOMPARE(saved.question, QStringLiteral("Tallinn index?"));
        QCOMPARE(saved.text, shown);
        QCOMPARE(saved.lang, QStringLiteral("en"));
        QCOMPARE(saved.end, AnswerOutcome::Finished);
        QVERIFY(saved.asked.secsTo(QDateTime::currentDateTime()) < 60);

        QVERIFY(panel()->historyButton()->isEnabled());
        QTest::mouseClick(panel()->historyButton(), Qt::LeftButton);
        QListView* list = panel()->history()->list();
        QVERIFY(list->isVisible());
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ui->researchLog->text(), shown);
        QVERIFY(ui->researchLog->isReadOnly());
        QVERIFY(panel()->askedLine()->isVisible());
        QCOMPARE(panel()->askedLine()->text(), QStringLiteral("asked ") + askedWhen(saved.asked));
        QVERIFY(panel()->askedLine()->text().contains(
            QRegularExpression(QStringLiteral("^asked \\d{1,2} [A-Z][a-z]{2} \\d\\d:\\d\\d$"))));

        answerWith(tokenLine("New."));
        askWithKeys(QStringLiteral("Again?"));
        QVERIFY(!panel()->askedLine()->isVisible());
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("New."));
        QTRY_COMPARE(historyModel()->rowCount(), 2);
        QCOMPARE(questionsListed().constFirst(), QStringLiteral("Again?"));

        // A blank question asks nothing and keeps nothing.
        askWithKeys(QStringLiteral("  "));
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("ask something"));
        ui->appStore->store()->flush();
        QTest::qWait(50);
        QCOMPARE(historyModel()->rowCount(), 2);

        // The history is the server's: another server lists its own answers (none here).
        const auto inUse = ui->client;
        ui->state->setClient(NewClient("http://127.0.0.1:9"));
        QTRY_COMPARE(historyModel()->rowCount(), 0);
        ui->state->setClient(inUse);
        QTRY_COMPARE(historyModel()->rowCount(), 2);
    }

    // The search narrows the list by question and answer text as it is typed; Delete removes
    // the current answer, also from the store.
    void searchAndDelete() {
        seed({{"LHV results", "Profit rose."},
              {"Oil price", "Brent fell on LHV note."},
              {"Tallinn index", "Banks led."},
              {"lhv outlook", "Steady."}});
        build();
        QTRY_COMPARE(historyModel()->rowCount(), 4);
        QCOMPARE(questionsListed(),
                 (QStringList{"lhv outlook", "Tallinn index", "Oil price", "LHV results"}));
        QTest::mouseClick(panel()->historyButton(), Qt::LeftButton);
        QLineEdit* search = panel()->history()->search();
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("LHV"));
        QCOMPARE(questionsListed(), (QStringList{"lhv outlook", "Oil price", "LHV results"}));
        QTest::keyClicks(search, QStringLiteral(" r"));
        QCOMPARE(questionsListed(), (QStringList{"LHV results"}));
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Backspace);

        QTest::keyClick(search, Qt::Key_Down);
        QListView* list = panel()->history()->list();
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(panel()->history()->current()->question, QStringLiteral("Oil price"));
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(questionsListed(), (QStringList{"lhv outlook", "LHV results"}));
        QCOMPARE(historyModel()->rowCount(), 3);
        panel()->history()->confirmDeletion(); // as the undo's time running out does

        ui->appStore->store()->flush();
        store::AnswerQuery all;
        QStringList kept;
        for (const auto& a : ui->appStore->store()->answers(all))
            kept << QString::fromStdString(a.question);
        QCOMPARE(kept, (QStringList{"lhv outlook", "Tallinn index", "LHV results"}));

        // Settings' "Forget saved stories and answers", confirmed, empties the list too.
        auto* saved = ui->tabs->findChild<SavedDataGroup*>();
        QVERIFY(saved != nullptr);
        showCopilot(*ui, false);
        ui->tabs->setCurrentIndex(3);
        saved->forgetButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(saved->forgetButton(), Qt::Key_Space);
        QTRY_VERIFY(saved->confirmation() != nullptr && saved->confirmation()->isVisible());
        auto* yes = saved->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmForget"));
        QVERIFY(yes != nullptr);
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Space);
        QTRY_COMPARE(historyModel()->rowCount(), 0);
        // The open history can still be closed; closed and empty, "History" has nothing to show.
        QVERIFY(panel()->historyButton()->isChecked());
        QVERIFY(panel()->historyButton()->isEnabled());
        panel()->historyButton()->click();
        QVERIFY(!panel()->history()->isVisibleTo(panel()));
        QVERIFY(!panel()->historyButton()->isEnabled());
    }

    // A saved answer shown puts its question in the entry. Deleting it ("Delete", the Delete key
    // or the list's context menu) takes it off the list and out of the view at once and offers
    // Undo; the store forgets it only once the undo is gone (here: the history closed).
    void historyDeleteWithUndo() {
        seed({{"LHV results", "Profit rose."}, {"Oil price", "Brent fell."}, {"Banks", "Led."}});
        build(390);
        QTRY_COMPARE(historyModel()->rowCount(), 3);
        HistoryPane* pane = panel()->history();
        const auto stored = [this] {
            ui->appStore->store()->flush();
            QStringList out;
            for (const auto& a : ui->appStore->store()->answers(store::AnswerQuery{}))
                out << QString::fromStdString(a.question);
            return out;
        };
        panel()->historyButton()->setFocus();
        QTest::keyClick(panel()->historyButton(), Qt::Key_Space);
        QListView* list = pane->list();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ui->researchLog->text(), QStringLiteral("Brent fell."));
        QCOMPARE(ui->researchEntry->text(), QStringLiteral("Oil price"));

        // "Delete" from the keyboard: gone from the list and the view, Undo offered.
        QVERIFY(pane->deleteButton()->isEnabled());
        pane->deleteButton()->setFocus();
        QTest::keyClick(pane->deleteButton(), Qt::Key_Space);
        QCOMPARE(questionsListed(), (QStringList{"Banks", "LHV results"}));
        QCOMPARE(ui->researchLog->text(), QStringLiteral("Ask about a company or a market."));
        QVERIFY(!panel()->askedLine()->isVisible());
        QVERIFY(pane->undoButton()->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(pane->undoNote())->text(QAccessible::Name),
                 QStringLiteral("Deleted “Oil price”."));
        QCOMPARE(stored().size(), 3);
        QTest::keyClick(pane->undoButton(), Qt::Key_Space);
        QCOMPARE(questionsListed(), (QStringList{"Banks", "Oil price", "LHV results"}));
        QVERIFY(!pane->undoButton()->isVisible());
        QCOMPARE(pane->current()->question, QStringLiteral("Oil price"));

        // The context menu's Delete, chosen with the keyboard.
        QTimer::singleShot(100, this, [] {
            QWidget* menu = QApplication::activePopupWidget();
            QVERIFY(menu != nullptr);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const QPoint at = list->visualRect(list->currentIndex()).center();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at,
                                  list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menuKey);
        QTRY_COMPARE(questionsListed(), (QStringList{"Banks", "LHV results"}));
        QVERIFY(pane->undoButton()->isVisible());
        QCOMPARE(stored().size(), 3);

        // Closing the history ends the undo: now the store forgets it, for good.
        QTest::keyClick(panel()->historyButton(), Qt::Key_Space);
        QVERIFY(!pane->isVisible());
        QCOMPARE(stored(), (QStringList{"Banks", "LHV results"}));
        QTest::keyClick(panel()->historyButton(), Qt::Key_Space);
        QCOMPARE(questionsListed(), (QStringList{"Banks", "LHV results"}));
        QVERIFY(!pane->undoButton()->isVisible());
    }

    // An answer asked at start with -ask is in the history with its question, and the entry
    // stays empty.
    void askOptionIsKept() {
        answerWith(tokenLine("Asked ") + tokenLine("at start."));
        Options options;
        options.ask = "How is LHV doing?";
        auto main = startMainWindow(options, *prefs);
        auto* vavavud = qobject_cast<VavavudPanel*>(main->ui->copilot);
        main->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main->window));
        QTRY_COMPARE(vavavud->history()->model()->rowCount(), 1);
        QCOMPARE(vavavud->history()->model()->entry(0).question,
                 QStringLiteral("How is LHV doing?"));
        QCOMPARE(vavavud->history()->model()->entry(0).text, QStringLiteral("Asked at start."));
        QCOMPARE(main->ui->researchEntry->text(), QString());
    }

    // Inside the overlay Tab reaches Stop, Copy answer, History, the search and the list;
    // Escape still closes it.
    void keyboardReachesTheTools() {
        seed({{"Earlier", "An earlier answer."}});
        server->on("POST", "/api/chat", endless());
        build(900);
        QTRY_COMPARE(historyModel()->rowCount(), 1);
        askWithKeys(QStringLiteral("LHV?"));
        QTRY_VERIFY(panel()->stopButton()->isEnabled() && panel()->copyButton()->isEnabled());

        // History opened with the keyboard.
        QSet<QWidget*> reached;
        for (int i = 0; i < 12 && !reached.contains(panel()->historyButton()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel()->historyButton()));
        QTest::keyClick(panel()->historyButton(), Qt::Key_Space);
        QVERIFY(panel()->history()->isVisible());

        reached.clear();
        for (int i = 0; i < 24; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            QVERIFY2(ui->copilot->isAncestorOf(at), at->metaObject()->className());
            reached.insert(at);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{
                 panel()->stopButton(), panel()->copyButton(), panel()->historyButton(),
                 panel()->history()->search(), panel()->history()->list(),
                 panel()->history()->exportButton(), ui->researchEntry, ui->researchLog})
            QVERIFY2(reached.contains(w), w->metaObject()->className());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(ui->copilot->isHidden());
        panel()->stop();
    }

    // Export… writes the chosen answer or the whole history as Markdown, and says how it went.
    void exportWritesMarkdown() {
        seed({{"LHV *results*", "Profit rose.\n\n1. Wire — Banks"}, {"# Oil", "<b>Fell</b>"}});
        build();
        QTRY_COMPARE(historyModel()->rowCount(), 2);
        QTemporaryDir out;
        QString suggested;
        QString target = out.filePath(QStringLiteral("all.md"));
        panel()->setExportPathAsker([&](QWidget*, const QString& s) {
            suggested = s;
            return target;
        });
        panel()->exportAnswers(true);
        QVERIFY(suggested.endsWith(QStringLiteral("Vavavud history.md")));
        QFile all(target);
        QVERIFY(all.open(QIODevice::ReadOnly));
        QList<MarkdownAnswer> expected;
        for (const HistoryEntry& e : historyModel()->entries())
            expected.push_back({e.question, e.asked, e.text});
        QCOMPARE(QString::fromUtf8(all.readAll()),
                 answersMarkdown(QStringLiteral("Vavavud history"), expected));
        auto note = [this] {
            for (auto* l : panel()->history()->findChildren<QLabel*>())
                if (l->isVisibleTo(panel()->history()) &&
                    l->text().contains(QStringLiteral("xport")))
                    return l->text();
            return QString();
        };
        QCOMPARE(note(), QStringLiteral("Exported 2 answers to ") + target);

        // The selected one alone.
        QListView* list = panel()->history()->list();
        list->setCurrentIndex(list->model()->index(1, 0));
        target = out.filePath(QStringLiteral("one.md"));
        panel()->exportAnswers(false);
        QFile one(target);
        QVERIFY(one.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(one.readAll());
        QVERIFY(text.startsWith(QStringLiteral("# Vavavud answer\n\n## LHV \\*results\\*\n")));
        QVERIFY(!text.contains(QStringLiteral("Oil")));

        // A folder that does not exist.
        target = out.filePath(QStringLiteral("missing/one.md"));
        panel()->exportAnswers(false);
        QVERIFY2(note().startsWith(QStringLiteral("export failed: ")), qPrintable(note()));
        // Cancelled: nothing written, nothing said anew.
        target.clear();
        panel()->exportAnswers(true);
        QVERIFY(note().startsWith(QStringLiteral("export failed: ")));
    }

    // The suggested file lies in the documents folder when the home has one, else in the home
    // itself; the suggestion creates nothing.
    void exportSuggestsAFolderThatExists() {
        seed({{"LHV results", "Profit rose."}});
        build();
        QTRY_COMPARE(historyModel()->rowCount(), 1);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        QString suggested;
        panel()->setExportPathAsker([&](QWidget*, const QString& s) {
            suggested = s;
            return QString();
        });
        panel()->exportAnswers(true);
        const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
        QCOMPARE(suggested, QDir(home.path()).filePath(QStringLiteral("Vavavud history.md")));
        QVERIFY(!QFileInfo::exists(documents));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        panel()->exportAnswers(true);
        QCOMPARE(suggested, QDir(documents).filePath(QStringLiteral("Vavavud history.md")));
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

QTEST_MAIN(VavavudTest)
#include "core/wire_state.h"
#include "tst_vavavud.moc"
