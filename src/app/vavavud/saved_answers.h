// Vavavud's answers as the window's store keeps them: an ended answer made into the store's
// record and saved, and the saved answers of a server read back as the history lists them.
// Both go through the app's store; their results come back on the UI thread, and only while
// `context` exists. UI thread only.
#pragma once

#include "vavavud/answer_history.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <string>

class QObject;

namespace vellmore::app {

class AppStore;
struct EndedAnswer;

// The store's record of an ended answer (its id is the store's to give).
store::Answer answerToKeep(const EndedAnswer& ended);
// A saved answer as the history lists it.
HistoryEntry entryOf(const store::Answer& answer);

// Saves `ended`; `saved` gets the id the store gave it, and is not called when it was not saved.
void keepAnswer(AppStore& store, QObject* context, const EndedAnswer& ended,
                std::function<void(std::int64_t id)> saved);
// Reads the saved answers of `server` (a store::serverKey), newest first.
void readSavedAnswers(AppStore& store, QObject* context, const std::string& server,
                      std::function<void(QList<HistoryEntry>)> done);

} // namespace vellmore::app
