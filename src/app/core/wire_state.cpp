/*
 * Setters store the value before they signal, so a slot that reads the state finds the new one;
 * replacing the rows also signals beforehand. Marks for new releases are kept in two sets, with
 * newShown_ held to a subset of newIds_ by each method that changes either.
 */
#include "core/wire_state.h"

#include <utility>

namespace vellmore::app {

WireState::WireState(QObject* parent) : QObject(parent) {}

ClientSource WireState::clientSource() const {
    // Captures the state and not the client, so a source handed out earlier returns the client set
    // last.
    return [this] { return client_; };
}

void WireState::setClient(std::shared_ptr<const Client> client) {
    client_ = std::move(client);
    emit clientChanged();
}

void WireState::setMarket(const std::string& market) {
    market_ = market;
    emit marketChanged();
}

void WireState::setLang(const std::string& lang) {
    lang_ = lang;
    emit langChanged();
}

void WireState::replaceRows(std::vector<Story> rows) {
    emit rowsAboutToBeReplaced();
    rows_ = std::move(rows);
    emit rowsReplaced();
}

void WireState::setCurrentID(std::int64_t id) {
    currentID_ = id;
    emit currentIDChanged();
}

void WireState::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged(text);
}

void WireState::setHeadline(const QString& text) {
    headline_ = text;
    emit headlineChanged(text);
}

void WireState::setStoryText(const QString& text) {
    storyText_ = text;
    emit storyTextChanged(text);
}

void WireState::setVoteNote(const QString& text) {
    voteNote_ = text;
    emit voteNoteChanged(text);
}

void WireState::setNewIds(const std::vector<std::int64_t>& ids) {
    std::unordered_set<std::int64_t> next(ids.begin(), ids.end());
    // Compared as sets, so order and duplicates do not count: 3, 3, 5 equals 5, 3 and is not
    // announced.
    if (next == newIds_) return;
    newIds_ = std::move(next);
    // A release that loses its mark is forgotten here too, so if marked again it counts as not yet
    // shown.
    std::erase_if(newShown_, [this](std::int64_t id) { return newIds_.count(id) == 0; });
    emit newIdsChanged();
}

void WireState::clearNew(std::int64_t id) {
    newShown_.erase(id);
    if (newIds_.erase(id) > 0) emit newIdsChanged();
}

void WireState::newShown(std::int64_t id) {
    if (newIds_.count(id) != 0) newShown_.insert(id);
}

std::vector<std::int64_t> WireState::newNotShown() const {
    std::vector<std::int64_t> ids;
    // The result follows the set's order, which is unspecified.
    for (std::int64_t id : newIds_)
        if (newShown_.count(id) == 0) ids.push_back(id);
    return ids;
}

void WireState::beginLoad(bool refresh) {
    emit loadStarted(refresh);
}

void WireState::endLoad(bool ok, bool refresh) {
    emit loadEnded(ok, refresh);
}

} // namespace vellmore::app
