// The wire's state: the server client in use, the market and language chosen, the feed on
// screen and the release opened last, and the texts that both Wire arrangements show (the
// status line, the tape's headline, the story text and the vote note). It is the one owner of
// all of them: every write goes through a setter here and is announced by a signal, which the
// screens follow. UI thread only.
#pragma once

#include "client/client.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vellmore::app {

// The client in use at the moment of the call. Screens that send requests of their own take
// this rather than the state.
using ClientSource = std::function<std::shared_ptr<const Client>()>;

class WireState final : public QObject {
    Q_OBJECT

  public:
    explicit WireState(QObject* parent = nullptr);

    // Read access. The references stay valid for the life of the state and show every later
    // write (the window's record reads the data through them).
    const std::shared_ptr<const Client>& client() const { return client_; }
    const std::string& market() const { return market_; }
    const std::string& lang() const { return lang_; }
    const std::vector<Story>& rows() const { return rows_; }
    const std::int64_t& currentID() const { return currentID_; }
    const QString& status() const { return status_; }
    const QString& headline() const { return headline_; }
    const QString& storyText() const { return storyText_; }
    const QString& voteNote() const { return voteNote_; }
    // The releases on screen that no earlier load of this market and language had; empty after
    // the first load of a market and language and until the store has told.
    const std::unordered_set<std::int64_t>& newIds() const { return newIds_; }

    // Reads client() when called; valid as long as the state.
    ClientSource clientSource() const;

    void setClient(std::shared_ptr<const Client> client);
    void setMarket(const std::string& market);
    void setLang(const std::string& lang);
    // Replaces the feed whole; the rows are moved in, not copied.
    void replaceRows(std::vector<Story> rows);
    void setCurrentID(std::int64_t id);
    // Each write of a text is announced, also when the text is the one already shown.
    void setStatus(const QString& text);
    void setHeadline(const QString& text);
    void setStoryText(const QString& text);
    void setVoteNote(const QString& text);
    // Marks these releases new (and no others).
    void setNewIds(const std::vector<std::int64_t>& ids);
    // The release was opened: it is new no longer.
    void clearNew(std::int64_t id);
    // A list showed the release with its mark on screen: the next load of the same feed may
    // drop the mark. Nothing for a release not marked.
    void newShown(std::int64_t id);
    // The marked releases no list has shown on screen yet.
    std::vector<std::int64_t> newNotShown() const;

    // The market and language of the rows on screen ("" before the first load); set by the
    // feed load with the rows.
    const std::string& rowsFeed() const { return rowsFeed_; }
    void setRowsFeed(std::string feed) { rowsFeed_ = std::move(feed); }

    // Every feed load tells its start and its end (ok false when it failed); refresh is true
    // for loads started by the refresh timer.
    void beginLoad(bool refresh);
    void endLoad(bool ok, bool refresh);

  signals:
    void clientChanged();
    void marketChanged();
    void langChanged();
    // Around replaceRows: before, rows() still holds the old feed; after, the new one.
    void rowsAboutToBeReplaced();
    void rowsReplaced();
    void currentIDChanged();
    void statusChanged(const QString& text);
    void headlineChanged(const QString& text);
    void storyTextChanged(const QString& text);
    void voteNoteChanged(const QString& text);
    void newIdsChanged();
    void loadStarted(bool refresh);
    void loadEnded(bool ok, bool refresh);

  private:
    std::shared_ptr<const Client> client_;
    std::string market_ = "global";
    std::string lang_ = "en";
    std::vector<Story> rows_;
    std::int64_t currentID_ = 0;
    QString status_;
    QString headline_;
    QString storyText_;
    QString voteNote_;
    std::unordered_set<std::int64_t> newIds_;
    std::unordered_set<std::int64_t> newShown_; // of newIds_
    std::string rowsFeed_;
};

} // namespace vellmore::app
