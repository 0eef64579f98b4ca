// Questions streaming into one answer view on their own, without the window: Stop ends every
// one of them at once with what arrived and a cut-off line, and each question reports how it
// ended with the text its final step left.
#include "base/tasks.h"
#include "client/client.h"
#include "support/test_server.h"
#include "vavavud/answer_streams.h"
#include "vavavud/answer_view.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

Q_DECLARE_METATYPE(vellmore::app::EndedAnswer)

namespace {

std::string tokenLine(const std::string& token) {
    return "data: {\"token\":\"" + token + "\"}\n\n";
}

const std::string citations = "data: {\"citations\":[{\"n\":1,\"label\":\"Wire\",\"title\":"
                              "\"Banks\"}]}\n\n";

} // namespace

class AnswerStreamsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<AnswerView> view;
    std::unique_ptr<AnswerStreams> streams;
    std::atomic<int> openStreams{0};

    // A stream that never ends: the question's first word, repeated every 10 ms, until the
    // client goes away.
    test::Handler endless() {
        // The server itself, not the member that points to it, which cleanup() resets while the
        // stream still runs.
        test::TestServer* served = server.get();
        return [this, served](const httplib::Request& req, httplib::Response& res) {
            const std::string word = req.body.find("first") != std::string::npos ? "A " : "B ";
            res.set_chunked_content_provider(
                "text/event-stream", [this, served, word](std::size_t, httplib::DataSink& sink) {
                    ++openStreams;
                    while (!served->stopping()) {
                        const std::string line = tokenLine(word);
                        if (!sink.write(line.data(), line.size())) break;
                        std::this_thread::sleep_for(10ms);
                    }
                    --openStreams;
                    return false;
                });
        };
    }

  private slots:
    void init() {
        qRegisterMetaType<EndedAnswer>();
        server = std::make_unique<test::TestServer>();
        view = std::make_unique<AnswerView>();
        streams = std::make_unique<AnswerStreams>(view.get());
        view->resize(500, 300);
        view->show();
    }

    void cleanup() {
        stopAllTasks();
        streams.reset();
        view.reset();
        server.reset();
    }

    // Stop ends every answer still streaming, an earlier question's included: the view keeps
    // what arrived of the question it shows and ends it with the cut-off line at once, nothing
    // arrives after, and each call returns through its cancellation handle.
    void stopEndsEveryStreamingAnswer() {
        server->on("POST", "/api/chat", endless());
        auto client = NewClient(server->url());
        QSignalSpy ended(streams.get(), &AnswerStreams::ended);
        QSignalSpy answering(streams.get(), &AnswerStreams::answeringChanged);
        streams->ask(client, "en", QStringLiteral("first"));
        QTRY_VERIFY(view->text().startsWith(QStringLiteral("A A ")));
        streams->ask(client, "en", QStringLiteral("second"));
        QTRY_VERIFY(view->text().startsWith(QStringLiteral("B B ")));
        QTRY_COMPARE(openStreams.load(), 2);
        QVERIFY(streams->answering());

        QElapsedTimer clock;
        clock.start();
        streams->stopAll();
        const QString shown = view->text();
        QVERIFY2(shown.startsWith(QStringLiteral("B B")) &&
                     shown.endsWith(QStringLiteral("B\n\nanswer cut off: stopped")),
                 qPrintable(shown));
        QCOMPARE(view->accessibleDescription(), QStringLiteral("answer cut off"));
        QVERIFY(!streams->answering());
        QCOMPARE(answering.size(), 2); // on at the first question, off at Stop
        QCOMPARE(answering[1][0].toBool(), false);
        QCOMPARE(ended.size(), 2);
        const auto first = ended[0][0].value<EndedAnswer>();
        const auto second = ended[1][0].value<EndedAnswer>();
        QCOMPARE(first.question, QStringLiteral("first"));
        QCOMPARE(first.end, AnswerOutcome::Stopped);
        QVERIFY2(first.text.startsWith(QStringLiteral("A A")) &&
                     first.text.endsWith(QStringLiteral("A\n\nanswer cut off: stopped")),
                 qPrintable(first.text));
        QCOMPARE(second.question, QStringLiteral("second"));
        QCOMPARE(second.end, AnswerOutcome::Stopped);
        QCOMPARE(second.text, shown);

        // Both calls end through their handles; the bound is generous, the figure is measured
        // by the benchmark.
        while (streams->callsRunning() > 0 && clock.elapsed() < 2000)
            QTest::qWait(1);
        QCOMPARE(streams->callsRunning(), 0);
        const qint64 callsEnded = clock.elapsed();
        while (openStreams.load() > 0 && clock.elapsed() < 2000)
            QTest::qWait(1);
        QCOMPARE(openStreams.load(), 0);
        qInfo("calls ended %lld ms after Stop, the server saw both go %lld ms after", callsEnded,
              clock.elapsed());
        QTest::qWait(100);
        QCOMPARE(view->text(), shown);
        QCOMPARE(ended.size(), 2);
    }

    // Stopped before anything arrived, the answer is the cut-off line alone.
    void stopBeforeAnyToken() {
        server->on("POST", "/api/chat", server->hang());
        QSignalSpy ended(streams.get(), &AnswerStreams::ended);
        streams->ask(NewClient(server->url()), "en", QStringLiteral("LHV?"));
        QVERIFY(server->waitForRequests(1, 5000ms));
        streams->stopAll();
        QCOMPARE(view->text(), QStringLiteral("answer cut off: stopped"));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].value<EndedAnswer>().text, view->text());
        QTRY_COMPARE_WITH_TIMEOUT(streams->callsRunning(), 0, 2000);
        streams->stopAll(); // nothing left to stop
        QCOMPARE(ended.size(), 1);
    }

    void eachAnswerReportsHowItEnded_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<AnswerOutcome>("end");
        QTest::newRow("finished") << QStringLiteral("LHV?") << 200
                                  << tokenLine(" Hel") + tokenLine("lo ")
                                  << QStringLiteral(" Hello ") << AnswerOutcome::Finished;
        QTest::newRow("with citations")
            << QStringLiteral("LHV?") << 200 << tokenLine(" Hel") + tokenLine("lo ") + citations
            << QStringLiteral("Hello\n\n1. Wire — Banks") << AnswerOutcome::Finished;
        QTest::newRow("HTTP error")
            << QStringLiteral("LHV?") << 502 << std::string(" down ")
            << QStringLiteral("chat 502 Bad Gateway down") << AnswerOutcome::Failed;
        QTest::newRow("no answer")
            << QStringLiteral("LHV?") << 200 << std::string("data: x\n")
            << QStringLiteral("chat returned no answer") << AnswerOutcome::Failed;
        std::string tooLong = "data: {\"token\":\"";
        tooLong.append(70000, 'x');
        tooLong.append("\"}\n");
        QTest::newRow("cut off")
            << QStringLiteral("LHV?") << 200 << tokenLine("Hel") + tooLong
            << QStringLiteral("Hel\n\nanswer cut off: chat stream: line longer than 65535 bytes")
            << AnswerOutcome::CutOff;
        QTest::newRow("blank question") << QStringLiteral("  ") << 200 << std::string()
                                        << QStringLiteral("ask something") << AnswerOutcome::Failed;
    }

    // Every way a question ends is reported once, with the text its final step showed, and the
    // question as asked.
    void eachAnswerReportsHowItEnded() {
        QFETCH(QString, question);
        QFETCH(int, status);
        QFETCH(std::string, body);
        QFETCH(QString, text);
        QFETCH(AnswerOutcome, end);
        server->on("POST", "/api/chat", server->stream({{0ms, body}}, false, status));
        QSignalSpy ended(streams.get(), &AnswerStreams::ended);
        QSignalSpy answering(streams.get(), &AnswerStreams::answeringChanged);
        const QDateTime before = QDateTime::currentDateTime();
        streams->ask(NewClient(server->url()), "et", question);
        QTRY_COMPARE(ended.size(), 1);
        const auto e = ended[0][0].value<EndedAnswer>();
        QCOMPARE(e.text, text);
        QCOMPARE(view->text(), text);
        QCOMPARE(e.end, end);
        QCOMPARE(e.question, question);
        QCOMPARE(e.lang, QStringLiteral("et"));
        QVERIFY(e.asked >= before.addMSecs(-1) && e.asked <= QDateTime::currentDateTime());
        QCOMPARE(answering.size(), 2);
        QVERIFY(!streams->answering());
    }
};

QTEST_MAIN(AnswerStreamsTest)
#include "tst_answer_streams.moc"
