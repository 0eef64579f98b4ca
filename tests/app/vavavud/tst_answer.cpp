// The Vavavud's streamed answer: exact text at every moment, coalesced hand-overs, overlapping
// questions, a cut-off answer, a scroll position that stays put, wrapping and screen readers.
#include "base/preferences.h"
#include "client/client_testing.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

// Builds one server-sent event carrying a token. The text is copied byte by byte, so the UTF-8
// bytes of "€" pass through unchanged, while a line break, tab, quote or backslash is escaped to
// keep the JSON string valid. Other control characters are not escaped, so test tokens must not
// contain them.
std::string tokenLine(const std::string& token) {
    std::string line = "data: {\"token\":\"";
    for (char c : token) {
        if (c == '\n') {
            // A raw line break here would end the "data:" line in the middle of its JSON.
            line.append("\\n");
        } else if (c == '\t') {
            line.append("\\t");
        } else {
            if (c == '"' || c == '\\') line.push_back('\\');
            line.push_back(c);
        }
    }
    line.append("\"}\n\n");
    return line;
}

std::string tokenLines(const std::vector<std::string>& tokens) {
    std::string out;
    for (const auto& t : tokens)
        out += tokenLine(t);
    return out;
}

// The text a correct view ends up with: the tokens glued together with nothing added, trimmed or
// escaped. The tests compare against this, while the server sends tokenLines() of the same list.
std::string joined(const std::vector<std::string>& tokens) {
    std::string out;
    for (const auto& t : tokens)
        out += t;
    return out;
}

// One event with a single source. The view shows it below the answer, after a blank line, as "1.
// Wire — Banks".
const std::string citations = "data: {\"citations\":[{\"n\":1,\"label\":\"Wire\",\"title\":"
                              "\"Banks\"}]}\n\n";

// Counts the functions handed to the UI thread for one receiver.
class HandOverCounter : public QObject {
  public:
    explicit HandOverCounter(QObject* target) { target->installEventFilter(this); }
    int count = 0;

  protected:
    // Qt delivers a queued call to its receiver as a MetaCall event, so counting those counts
    // hand-overs. Returning false lets the event go on to the receiver; returning true would
    // swallow the hand-over, and the answer would never show.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++count;
        return false;
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row; build()
// stands outside the slots so that it is not run as one. QObject has to stay the first base class,
// as moc requires.
class AnswerTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    void build(int width = 1100) {
        buildWindow();
        QVERIFY(window->showAt(width, 800));
        showCopilot(*ui, true);
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    // Each data row gets its own server, and serve() writes that server's URL into the preferences
    // before a test calls build().
    void init() {
        serve(QStringLiteral("test.vellmore.answer"));
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    }

    // The window goes first: its destructor stops the background tasks while the server they may
    // be talking to still exists. The preferences are left alone until the next serve() replaces
    // them, by which time the window built on them is gone.
    void cleanup() {
        window.reset();
        server.reset();
    }

    void tokensShowExactlyAndInOrder_data() {
        QTest::addColumn<std::vector<std::string>>("tokens");
        QTest::addColumn<bool>("atOnce");
        // These tokens join to "  Hello \n\tworld   ", so trimming at either end or between tokens
        // would show as a difference.
        QTest::newRow("white space kept")
            << std::vector<std::string>{"  Hel", "lo", " \n", "\tworld  ", " "} << false;
        QTest::newRow("non-ASCII") << std::vector<std::string>{"Ä", "€ ", "𝄞", "ö"} << false;
        std::vector<std::string> many;
        // Every 40th token ends its line, which gives 75 line breaks over 3000 tokens, the last
        // one at the very end.
        for (int i = 0; i < 3000; ++i)
            many.push_back(" w" + std::to_string(i) + (i % 40 == 39 ? "\n" : ""));
        QTest::newRow("3000 tokens at once") << many << true;
    }

    // Every text the view shows is the start of the answer, and the end is all of it, exact.
    void tokensShowExactlyAndInOrder() {
        QFETCH(std::vector<std::string>, tokens);
        QFETCH(bool, atOnce);
        std::vector<test::Chunk> chunks;
        if (atOnce) {
            chunks.push_back({0ms, tokenLines(tokens)});
        } else {
            // One chunk per token, with 80 ms for each, leaves the view time to show intermediate
            // texts; the check on the number of changes below relies on that.
            for (const auto& t : tokens)
                chunks.push_back({80ms, tokenLine(t)});
        }
        server->on("POST", "/api/chat", server->stream(chunks));
        build();
        const QString whole = QString::fromStdString(joined(tokens));
        QStringList seen;
        bool shownMatchesText = true;
        AnswerView* view = ui->researchLog;
        // Connected before the question is asked, so the first change is recorded too. The
        // comparison goes into a flag checked after the stream, because a QVERIFY in here would
        // leave only the lambda, not the test.
        connect(view, &QPlainTextEdit::textChanged, this, [&] {
            seen << view->text();
            shownMatchesText = shownMatchesText && view->toPlainText() == view->text();
        });
        askResearch(*ui, QStringLiteral("LHV?"));
        QTRY_COMPARE(view->accessibleDescription(), QStringLiteral("answer finished"));
        QCOMPARE(view->text(), whole);
        QVERIFY(shownMatchesText);
        // The prefix check alone would accept a text that fell back to an earlier, shorter state,
        // so the length must never shrink either.
        qsizetype last = 0;
        for (const QString& s : seen) {
            QVERIFY2(whole.startsWith(s), qPrintable(s.left(80)));
            QVERIFY(s.size() >= last);
            last = s.size();
        }
        if (!atOnce) QVERIFY(seen.size() > 2); // shown as it streams, not only at the end
    }

    // A fast stream hands over a few "show what arrived" steps, not one copy per token.
    void aFastStreamIsCoalesced() {
        // The tokens come to about 129,000 characters, well under the 512 KiB at which an answer
        // is cut off, so this stream can finish.
        std::vector<std::string> tokens;
        for (int i = 0; i < 20000; ++i)
            tokens.push_back(" t" + std::to_string(i));
        server->on("POST", "/api/chat", server->stream({{0ms, tokenLines(tokens)}}));
        build();
        // The filter sees only events sent to ui->tabs, so the count covers hand-overs addressed
        // to that widget. It is installed after build(), which keeps start-up events out of the
        // figure.
        HandOverCounter counter(ui->tabs);
        askResearch(*ui, QStringLiteral("LHV?"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->researchLog->accessibleDescription(),
                                  QStringLiteral("answer finished"), 20000);
        QCOMPARE(ui->researchLog->text(), QString::fromStdString(joined(tokens)));
        // Fewer than 1000 hand-overs for 20000 tokens means each one covers more than 20 tokens on
        // average.
        QVERIFY2(counter.count < 1000, qPrintable(QString::number(counter.count)));
    }

    // The view shows whichever question's update reached it last, each as its whole text so
    // far; asking clears the view.
    void overlappingQuestions() {
        // The delays fix the order of updates: A1, B1, A2, then B2, which comes at least 300 ms
        // after A2 because the second question also starts later. Each text must stay up long
        // enough for the polling checks below to see it.
        const auto first = server->stream({{0ms, tokenLine("A1 ")}, {700ms, tokenLine("A2")}});
        const auto second = server->stream({{0ms, tokenLine("B1 ")}, {1000ms, tokenLine("B2")}});
        // The handler tells the questions apart by the word "first" in the request body; anything
        // else gets the second stream.
        server->on("POST", "/api/chat", [first, second](const auto& req, auto& res) {
            (req.body.find("first") != std::string::npos ? first : second)(req, res);
        });
        build();
        askResearch(*ui, QStringLiteral("first"));
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("A1 "));
        askResearch(*ui, QStringLiteral("second"));
        // Checked without waiting: the view must already be empty when askResearch() returns.
        QCOMPARE(ui->researchLog->text(), QString());
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("B1 "));
        // The first question's late token brings back its own whole text, not "B1 A2", so each
        // question keeps its text apart from what the view shows.
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("A1 A2"));
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("B1 B2"));
    }

    void cutOffAnswerSaysSo_data() {
        QTest::addColumn<std::vector<test::Chunk>>("chunks");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // With 70000 characters in one line, this passes the 65535-byte limit named in the
        // expected message.
        std::string tooLong = "data: {\"token\":\"";
        tooLong.append(70000, 'x');
        tooLong.append("\"}\n");
        // The tokens " Hel" and "lo " appear here as "Hello": the outer white space is gone once
        // citations and the cut-off line follow. The row uses this text as both start and end.
        const QString lineCut = QStringLiteral("Hello\n\n1. Wire — Banks\n\nanswer cut off: chat "
                                               "stream: line longer than 65535 bytes");
        QTest::newRow("line too long, with citations")
            << std::vector<test::Chunk>{{0ms, tokenLines({" Hel", "lo "}) + citations},
                                        {50ms, tooLong}}
            << false << lineCut << lineCut;
        // The wording of the time-out is not fixed here; the test only requires that some reason
        // follows the prefix.
        QTest::newRow("time-out") << std::vector<test::Chunk>{{0ms, tokenLines({" Hel", "lo "})}}
                                  << true << QStringLiteral("Hello\n\nanswer cut off: ")
                                  << QString();
        // 70000 tokens of 8 bytes make 560,000 bytes, more than the 524,288 in 512 KiB. The
        // expected end starts with "g" because the token's trailing space is dropped before the
        // cut-off line.
        std::vector<std::string> endless(70000, "abcdefg ");
        QTest::newRow("longer than any answer")
            << std::vector<test::Chunk>{{0ms, tokenLines(endless)}} << true
            << QStringLiteral("abcdefg ")
            << QStringLiteral("g\n\nanswer cut off: answer longer than 512 KiB");
    }

    // An answer broken off after some tokens keeps what arrived and ends with one line saying it
    // was cut off, and why.
    void cutOffAnswerSaysSo() {
        QFETCH(std::vector<test::Chunk>, chunks);
        QFETCH(bool, stall);
        QFETCH(QString, start);
        QFETCH(QString, end);
        server->on("POST", "/api/chat", server->stream(chunks, stall));
        build();
        // Under a sanitizer reading half a megabyte of tokens can outlast a short time-out; the
        // longer one still ends the stalled stream well inside the wait below.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        constexpr auto stallTimeout = 5000ms;
#else
        constexpr auto stallTimeout = 1500ms;
#endif
        // The client must be replaced before the question is asked. Rows that do not stall keep
        // the client the window was built with.
        if (stall) ui->state->setClient(NewClientWithTimeout(server->url(), stallTimeout));
        askResearch(*ui, QStringLiteral("LHV?"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->researchLog->accessibleDescription(),
                                  QStringLiteral("answer cut off"), 10000);
        const QString text = ui->researchLog->text();
        QVERIFY2(text.startsWith(start) && text.endsWith(end), qPrintable(text.right(200)));
        // Without a line break lastIndexOf() gives -1, so the whole text counts as the last line.
        const QString last = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
        QVERIFY2(last.startsWith(QStringLiteral("answer cut off: ")) &&
                     last.size() > QStringLiteral("answer cut off: ").size(),
                 qPrintable(last));
        // The extra 100 characters leave room for the cut-off line, which takes 44 with its blank
        // line in the longest case.
        QVERIFY(text.size() < 512 * 1024 + 100);
    }

    void scrollPositionStaysWhileTheAnswerGrows_data() {
        QTest::addColumn<bool>("middle");
        QTest::newRow("at the top") << false;
        QTest::newRow("in the middle") << true;
    }

    void scrollPositionStaysWhileTheAnswerGrows() {
        QFETCH(bool, middle);
        std::vector<std::string> start, more;
        for (int i = 0; i < 300; ++i)
            start.push_back("line " + std::to_string(i) + "\n");
        for (int i = 0; i < 300; ++i)
            more.push_back("more " + std::to_string(i) + "\n");
        server->on("POST", "/api/chat",
                   server->stream(
                       {{0ms, tokenLines(start)}, {400ms, tokenLines(more)}, {200ms, citations}}));
        build();
        askResearch(*ui, QStringLiteral("LHV?"));
        // Waiting for the last line of the first batch lets the scroll range settle before a
        // position is chosen from it. The position must then be set within the 400 ms before the
        // next batch.
        QTRY_VERIFY(ui->researchLog->text().endsWith(QStringLiteral("line 299\n")));
        QScrollBar* bar = ui->researchLog->verticalScrollBar();
        // Guards the test itself: with little to scroll, the middle would be no different from the
        // top.
        QVERIFY(bar->maximum() > 100);
        const int at = middle ? bar->maximum() / 2 : 0;
        bar->setValue(at);
        // Looks for the line anywhere, since the citations may already stand below it.
        QTRY_VERIFY(ui->researchLog->text().contains(QStringLiteral("more 299")));
        QCOMPARE(bar->value(), at);
        QTRY_VERIFY(ui->researchLog->text().endsWith(QStringLiteral("1. Wire — Banks")));
        // Checked a second time because the citations change the end of the text in a separate
        // step from the tokens.
        QCOMPARE(bar->value(), at);
    }

    // A 64-character token in a 390-wide window wraps inside the view; a wide window keeps
    // lines to a readable length.
    void longTokensWrapAndLinesStayReadable() {
        std::string hex;
        for (int i = 0; i < 4; ++i)
            hex += "0123456789abcdef";
        server->on("POST", "/api/chat", server->stream({{0ms, tokenLine("id " + hex + " ok")}}));
        build(390);
        askResearch(*ui, QStringLiteral("LHV?"));
        QTRY_COMPARE(ui->researchLog->accessibleDescription(), QStringLiteral("answer finished"));
        QTest::qWait(50);
        // A long unbroken token must not push the window wider than it was asked to be.
        QCOMPARE(window->widget.width(), 390);
        AnswerView* view = ui->researchLog;
        QVERIFY(view->geometry().right() < 390);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        // Makes sure the token really is too wide for one line; otherwise the wrapping checks
        // would prove nothing.
        QVERIFY(view->fontMetrics().horizontalAdvance(QString::fromStdString(hex)) >
                view->viewport()->width());
        // The answer has no line break, so the first block holds all of it.
        QTextLayout* layout = view->document()->firstBlock().layout();
        QVERIFY(layout->lineCount() >= 3);
        for (int i = 0; i < layout->lineCount(); ++i)
            QVERIFY(layout->lineAt(i).naturalTextWidth() <= view->viewport()->width());

        window->widget.resize(1400, 800);
        QTRY_COMPARE(window->widget.width(), 1400);
        QTest::qWait(50);
        const int cap = view->fontMetrics().averageCharWidth() * AnswerView::readableColumns;
        QVERIFY(view->viewport()->width() <= cap);
        // The lower bound shows that the view grew to the readable width instead of keeping its
        // narrow one.
        QVERIFY(view->viewport()->width() >= cap - 2);
        // Lines are laid out for the width the view paints, not for the whole pane.
        QTextLayout* wide = view->document()->firstBlock().layout();
        QVERIFY(wide->lineCount() >= 1);
        // width() is the width the line was laid out for, unlike naturalTextWidth() above, which
        // measures the text in it.
        QVERIFY(wide->lineAt(0).width() <= view->viewport()->width());
    }

    // Opened for the first time in a wide window, the view lays its lines out for the width it
    // paints (the readable line length), not for the whole pane: no line is cut off on the right.
    void linesFitTheViewWhenFirstShownWide() {
        QString words;
        for (int i = 0; i < 60; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        server->on("POST", "/api/chat", server->stream({{0ms, tokenLine(words.toStdString())}}));
        // The window is wide from the start, so no later resize can trigger a new layout that
        // hides a wrong first one.
        build(1400);
        askResearch(*ui, QStringLiteral("LHV?"));
        QTRY_COMPARE(ui->researchLog->accessibleDescription(), QStringLiteral("answer finished"));
        AnswerView* view = ui->researchLog;
        QTextLayout* layout = view->document()->firstBlock().layout();
        QVERIFY(layout->lineCount() >= 2);
        for (int i = 0; i < layout->lineCount(); ++i)
            QVERIFY2(layout->lineAt(i).width() <= view->viewport()->width(),
                     qPrintable(QStringLiteral("line %1 laid out %2 px wide in a %3 px view")
                                    .arg(i)
                                    .arg(layout->lineAt(i).width())
                                    .arg(view->viewport()->width())));
    }

    // Screen readers get a named text object and hear once that the answer is complete.
    void screenReadersHearTheFinishedAnswerOnce() {
        std::vector<test::Chunk> chunks;
        for (int i = 0; i < 30; ++i)
            chunks.push_back({10ms, tokenLine(QStringLiteral("w%1 ").arg(i).toStdString())});
        server->on("POST", "/api/chat", server->stream(chunks));
        build();
        AnswerView* view = ui->researchLog;
        // Qt owns this interface, so the test must not delete it.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Answer"));
        QVERIFY(iface->textInterface() != nullptr);

        QStringList announced;
        connect(view, &AnswerView::announced, this,
                [&](const QString& what) { announced << what; });
        askResearch(*ui, QStringLiteral("LHV?"));
        QTRY_VERIFY(view->text().startsWith(QStringLiteral("w0 ")));
        // The first word is showing while most of the 30 chunks are still to come, so partial text
        // must not have been announced.
        QVERIFY(announced.isEmpty());
        QTRY_COMPARE(view->accessibleDescription(), QStringLiteral("answer finished"));
        // Leaves time for a wrong second announcement to arrive before the list is compared.
        QTest::qWait(100);
        QCOMPARE(announced, QStringList{QStringLiteral("answer finished")});
        QVERIFY(view->text().endsWith(QStringLiteral("w29 ")));
        const int n = iface->textInterface()->characterCount();
        QCOMPARE(iface->textInterface()->text(0, n), view->text());
    }
};

// Provides main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AnswerTest)
#include "core/wire_state.h"
#include "tst_answer.moc"
