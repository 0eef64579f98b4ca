/*
 * Turns answers into the store's records and back, and saves and reads them through the app's
 * store. The record is made before the write is handed over, and the read makes its entries inside
 * its own closure, so neither depends on the caller's objects living on.
 */
#include "vavavud/saved_answers.h"

#include "base/app_store.h"
#include "base/client_text.h"
#include "vavavud/answer_streams.h"

#include <chrono>
#include <utility>

namespace vellmore::app {

store::Answer answerToKeep(const EndedAnswer& ended) {
    store::Answer answer;
    answer.server = store::serverKey(ended.base);
    answer.question = ss(ended.question);
    answer.lang = ss(ended.lang);
    // Kept as milliseconds since the epoch, without the time zone; entryOf reads them back as
    // local time.
    answer.at = store::TimePoint(std::chrono::milliseconds(ended.asked.toMSecsSinceEpoch()));
    answer.text = ss(ended.text);
    answer.outcome = ended.end;
    return answer;
}

HistoryEntry entryOf(const store::Answer& a) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(a.at.time_since_epoch());
    return HistoryEntry{a.id,       qs(a.question),
                        qs(a.lang), QDateTime::fromMSecsSinceEpoch(ms.count()),
                        qs(a.text), a.outcome};
}

void keepAnswer(AppStore& store, QObject* context, const EndedAnswer& ended,
                std::function<void(std::int64_t)> saved) {
    auto back = store.onUiThread<std::int64_t>(context, std::move(saved));
    // Mutable so that the captured record can be moved into saveAnswer, which makes the closure
    // good for one run.
    store.write([answer = answerToKeep(ended), back](store::Store& s) mutable {
        s.saveAnswer(std::move(answer), [back](std::int64_t id) {
            // An id of 0 means that nothing was saved.
            if (id != 0) back(id);
        });
    });
}

void readSavedAnswers(AppStore& store, QObject* context, const std::string& server,
                      std::function<void(QList<HistoryEntry>)> done) {
    store.read(
        context,
        [server](const store::Store& s) {
            store::AnswerQuery query;
            query.server = server;
            QList<HistoryEntry> entries;
            for (const store::Answer& a : s.answers(query))
                entries.push_back(entryOf(a));
            return entries;
        },
        std::move(done));
}

} // namespace vellmore::app
