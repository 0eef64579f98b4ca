// The questions streaming into one answer view, and Stop.
//
// Each question runs on a background task that calls StreamChat with a cancellation handle of
// its own. Its tokens reach the view at most once per frame: the task gathers what arrived and
// hands the UI thread one "show what arrived" step only when none is waiting, and that step
// appends just the new piece when the view shows this question already, or puts the question's
// whole text so far in place of what another question left there. The question's final step
// then shows its citation lines, or its error when nothing arrived, or a cut-off line when the
// stream broke off after some text.
//
// stopAll() ends every question still running at once: it requests each one's cancellation
// handle (StreamChat returns within milliseconds) and, without waiting for the task, finishes
// the question on the UI thread with what had arrived and the line "answer cut off: stopped".
// Nothing of a stopped question reaches the view afterwards.
//
// UI thread only, except where a comment says otherwise.
#pragma once

#include "client/client.h"
#include "vavavud/answer_history.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vellmore::app {

class AnswerView;

// The line that ends an answer that did not arrive whole.
QString cutOffLine(const QString& why);

// What a screen reader hears when an answer has arrived whole: "Answer finished, 3 citations".
QString finishedLine(int citations);

// One question as it ended.
struct EndedAnswer {
    QString question; // as asked, not trimmed
    QString lang;
    std::string base; // the base URL of the client asked
    QDateTime asked;
    QString text; // what the question's final step left for it, whether the view shows it or not
    AnswerOutcome end = AnswerOutcome::Finished;
};

class AnswerStreams final : public QObject {
    Q_OBJECT

  public:
    // The longest answer kept, in bytes: many times any real answer. A stream that goes on past
    // it is stopped and the answer shown as cut off, so no stream can exhaust memory.
    static constexpr std::size_t maxAnswerBytes = 512 * 1024;

    explicit AnswerStreams(AnswerView* view, QObject* parent = nullptr);
    ~AnswerStreams() override;

    // Clears the view and starts `question` through `client` in language `lang`. Returns at once.
    void ask(std::shared_ptr<const Client> client, const std::string& lang,
             const QString& question);
    // Ends every question still running, as described above. Nothing when none runs.
    void stopAll();

    // True while at least one question has not ended.
    bool answering() const { return !live_.empty(); }
    // StreamChat calls that have not returned yet (any thread; for tests and benchmarks).
    int callsRunning() const { return calls_->load(); }

  signals:
    // answering() changed.
    void answeringChanged(bool answering);
    // A question ended: finished, cut off, stopped or failed.
    void ended(const vellmore::app::EndedAnswer& answer);

  private:
    struct Stream;
    void finish(const std::shared_ptr<Stream>& stream, const Result<ChatAnswer>& result);
    void forget(const Stream* stream);

    QPointer<AnswerView> view_;
    std::vector<std::shared_ptr<Stream>> live_; // in the order asked
    std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace vellmore::app
