// Reading offline. Every successful feed load and every story fetched when it is opened are
// kept in the store. When a load fails and the store holds a wire of the same server, market
// and language, both headers offer it with a button "Show saved wire (HH:MM)" (the date too
// when it is not from today); the button puts the saved stories in both lists, each with its
// stored full text as its Body, and the status lines say "saved HH:MM · " and the error. The
// next successful load replaces them as any load does and withdraws the offer. UI thread only.
#pragma once

#include "client/client.h"
#include "store/store.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace vellmore::app {

class AppStore;
class ReadMarks;
class WireHeader;
struct vellmoreUI;

class OfflineWire final : public QObject {
    Q_OBJECT

  public:
    // `headers` are the narrow and the wide header, whose buttons make the offer.
    OfflineWire(vellmoreUI& ui, std::array<WireHeader*, 2> headers, QObject* parent = nullptr);

    // A feed load succeeded: `stories` (a copy of what it puts on screen) arrived from `client`
    // for `market` and `lang` at `at`. Call before the rows are replaced.
    // `saved`, when given, gets the store's answer on the UI thread (while this object lives).
    void loadSucceeded(const Client& client, const std::string& market, const std::string& lang,
                       std::vector<Story> stories, store::TimePoint at,
                       std::function<void(store::FeedSaved)> saved = {});
    // A feed load for `market` and `lang` from `client` failed with `error`, now on screen.
    void loadFailed(const Client& client, const std::string& market, const std::string& lang,
                    const QString& error);
    // A story fetched from `client` for the story view.
    void storyFetched(const Client& client, Story story);

    // The offer's text, empty while nothing is offered.
    QString offer() const;
    // "HH:MM" for a time of today, else "yyyy-MM-dd HH:MM", in local time.
    static QString stamp(store::TimePoint at);

  private:
    struct Offer {
        std::string server;
        std::string market;
        std::string lang;
        QString error;
        store::TimePoint at;
    };

    bool isCurrent(const std::string& server, const std::string& market,
                   const std::string& lang) const;
    void show(const Offer& offer);
    void withdraw();
    void showSavedWire(int header);

    vellmoreUI& ui_;
    AppStore& store_;
    std::array<QPointer<WireHeader>, 2> headers_;
    std::unique_ptr<Offer> offer_;
    // Counts load outcomes and withdrawals; an answer from the store that was asked for before
    // the latest of them comes too late and is dropped.
    std::uint64_t generation_ = 0;
};

} // namespace vellmore::app
