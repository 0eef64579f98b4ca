#include "vavavud/answer_streams.h"

#include "base/tasks.h"
#include "base/ui_do.h"
#include "vavavud/answer_view.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <stop_token>

namespace vellmore::app {

namespace {

constexpr int frameMs = 16;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString trimmed(const QString& s) {
    return qs(trimSpace(s.toStdString()));
}

QString joinedCitations(const std::vector<std::string>& citations) {
    QString text;
    for (const auto& line : citations) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += qs(line);
    }
    return text;
}

} // namespace

QString finishedLine(int citations) {
    return citations == 1 ? QStringLiteral("Answer finished, 1 citation")
                          : QStringLiteral("Answer finished, %1 citations").arg(citations);
}

QString cutOffLine(const QString& why) {
    return QStringLiteral("answer cut off: ") + why;
}

// One question's text on its way from the task to the view.
struct AnswerStreams::Stream {
    // Shared by the task and the UI thread.
    std::mutex mutex;
    std::string arrived; // tokens not yet shown
    bool stepWaiting = false;
    // Requested by Stop, by the program's end, or by the task when the answer grows too long.
    std::stop_source stop;

    // Task only.
    std::size_t received = 0;
    bool tooLong = false;

    // UI thread only.
    QString question;
    QString lang;
    std::string base;
    QDateTime asked;
    QString shown; // everything that arrived and was taken in: the question's answer buffer
    QElapsedTimer lastShown;
    bool over = false; // the final step (or Stop) has run

    // Takes in what arrived since the last call; returns the new piece.
    QString takeArrived() {
        std::string piece;
        {
            std::lock_guard lock(mutex);
            piece.swap(arrived);
            stepWaiting = false;
        }
        lastShown.start();
        const QString text = qs(piece);
        shown += text;
        return text;
    }

    // Takes in what arrived and shows it: appended when the view shows this question already,
    // otherwise the whole text so far replaces what the view holds.
    void showArrived(AnswerView& view) {
        const QString piece = takeArrived();
        if (piece.isEmpty()) return;
        if (view.writer() == this) {
            view.append(piece);
        } else {
            view.setText(shown);
            view.setWriter(this);
        }
    }
};

namespace {

// The UI-thread step handed over by the task: waits out the rest of the frame if the last update
// was less than a frame ago, then shows what arrived meanwhile.
template <class Stream>
void showStep(QObject* context, QPointer<AnswerView> view, std::shared_ptr<Stream> stream) {
    if (view == nullptr || stream->over) return;
    if (stream->lastShown.isValid()) {
        const qint64 left = frameMs - stream->lastShown.elapsed();
        if (left > 0) {
            QTimer::singleShot(int(left), context,
                               [context, view, stream] { showStep(context, view, stream); });
            return;
        }
    }
    stream->showArrived(*view);
}

} // namespace

AnswerStreams::AnswerStreams(AnswerView* view, QObject* parent) : QObject(parent), view_(view) {}

AnswerStreams::~AnswerStreams() {
    for (const auto& s : live_)
        s->stop.request_stop();
}

void AnswerStreams::ask(std::shared_ptr<const Client> client, const std::string& lang,
                        const QString& question) {
    if (view_ == nullptr) return;
    view_->setText(QString());
    view_->setAccessibleDescription(QString()); // quietly: nothing to announce yet
    auto stream = std::make_shared<Stream>();
    stream->question = question;
    stream->lang = qs(lang);
    stream->base = client->Base;
    stream->asked = QDateTime::currentDateTime();
    view_->setWriter(stream.get());
    live_.push_back(stream);
    if (live_.size() == 1) emit answeringChanged(true);

    QObject* context = this;
    QPointer<AnswerView> view = view_;
    const std::string q = question.toStdString();
    const std::stop_token stop = stream->stop.get_token();
    auto calls = calls_;
    ++*calls;
    startTask([context, view, client, lang, q, stream, stop, calls](std::stop_token programEnd) {
        std::stop_callback forward(programEnd, [&stream] { stream->stop.request_stop(); });
        auto onToken = [context, view, stream, &stop](const std::string& token) {
            if (stream->tooLong || stop.stop_requested()) return;
            stream->received += token.size();
            if (stream->received > maxAnswerBytes) {
                stream->tooLong = true;
                stream->stop.request_stop();
                return;
            }
            {
                std::lock_guard lock(stream->mutex);
                stream->arrived += token;
                if (stream->stepWaiting) return;
                stream->stepWaiting = true;
            }
            uiDoFor(context, [context, view, stream] { showStep(context, view, stream); });
        };
        auto result = client->StreamChat(stop, q, lang, onToken);
        if (stream->tooLong)
            result.error =
                Error(ErrorKind::Decode,
                      "answer longer than " + std::to_string(maxAnswerBytes / 1024) + " KiB");
        --*calls;
        uiDoFor(context, [context, stream, result = std::move(result)] {
            static_cast<AnswerStreams*>(context)->finish(stream, result);
        });
    });
}

void AnswerStreams::finish(const std::shared_ptr<Stream>& stream,
                           const Result<ChatAnswer>& result) {
    if (stream->over) return;
    stream->over = true;
    AnswerView* view = view_;
    if (view != nullptr)
        stream->showArrived(*view); // what is still on its way comes first
    else
        stream->takeArrived();
    const QString& buffer = stream->shown;
    const auto& citations = result.value.Citations;
    EndedAnswer outcome{stream->question, stream->lang, stream->base,
                        stream->asked,    buffer,       AnswerOutcome::Finished};
    if (result.error && buffer.isEmpty()) {
        outcome.text = qs(*result.error);
        outcome.end = AnswerOutcome::Failed;
        if (view != nullptr) {
            view->setText(outcome.text);
            view->announce(QStringLiteral("answer failed"),
                           QStringLiteral("Answer failed: ") + outcome.text);
        }
    } else {
        // A stream broken off after some of the answer arrived: keep what arrived and say that it
        // is not the whole answer, and why.
        const QString answer = trimmed(buffer);
        const bool cutOff = result.error && !answer.isEmpty();
        if (cutOff || !citations.empty()) {
            outcome.text = answer;
            if (!citations.empty())
                outcome.text += QStringLiteral("\n\n") + joinedCitations(citations);
            if (cutOff) outcome.text += QStringLiteral("\n\n") + cutOffLine(qs(*result.error));
            if (view != nullptr) view->setText(outcome.text);
        }
        if (result.error) outcome.end = cutOff ? AnswerOutcome::CutOff : AnswerOutcome::Failed;
        if (view != nullptr) {
            if (cutOff)
                view->announce(QStringLiteral("answer cut off"), QStringLiteral("Answer cut off"));
            else
                view->announce(QStringLiteral("answer finished"),
                               finishedLine(int(citations.size())));
        }
    }
    forget(stream.get());
    emit ended(outcome);
}

void AnswerStreams::stopAll() {
    if (live_.empty()) return;
    const auto stopping = std::move(live_);
    live_.clear();
    for (const auto& s : stopping)
        s->stop.request_stop();
    for (const auto& s : stopping) {
        s->over = true;
        const bool inView = view_ != nullptr && view_->writer() == s.get();
        s->takeArrived();
        const QString answer = trimmed(s->shown);
        const QString line = cutOffLine(QStringLiteral("stopped"));
        EndedAnswer outcome{s->question,
                            s->lang,
                            s->base,
                            s->asked,
                            answer.isEmpty() ? line : answer + QStringLiteral("\n\n") + line,
                            AnswerOutcome::Stopped};
        if (inView) {
            view_->setText(outcome.text);
            view_->announce(QStringLiteral("answer cut off"), QStringLiteral("Answer stopped"));
        }
        emit ended(outcome);
    }
    emit answeringChanged(false);
}

void AnswerStreams::forget(const Stream* stream) {
    const auto at = std::find_if(live_.begin(), live_.end(),
                                 [stream](const auto& s) { return s.get() == stream; });
    if (at == live_.end()) return;
    live_.erase(at);
    if (live_.empty()) emit answeringChanged(false);
}

} // namespace vellmore::app
