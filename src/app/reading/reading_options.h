// The reader's choices beyond the server URL, kept in the application's preference store and
// written the moment they change: how often the wire refreshes itself, desktop notices of new
// releases, the tray icon, and whether the next start returns to the last view. Each choice is
// off until the user turns it on, so a new profile loads and starts exactly as before.
// The text size is kept here too, always. UI thread only.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <string>

namespace vellmore::app {

class Preferences;

// The refresh intervals offered, in minutes; 0 is "Off".
inline constexpr std::array<int, 6> refreshChoices = {0, 2, 5, 15, 30, 60};

// Preference keys (values are texts: "1"/"0", whole numbers, "WxH").
inline const QString refreshMinutesKey = QStringLiteral("refresh_minutes");
inline const QString notifyKey = QStringLiteral("notify_new_releases");
inline const QString trayKey = QStringLiteral("show_in_tray");
inline const QString startHiddenKey = QStringLiteral("start_hidden_in_tray");
inline const QString restoreViewKey = QStringLiteral("start_where_left_off");
inline const QString singleWindowKey = QStringLiteral("bring_window_forward");
inline const QString lastMarketKey = QStringLiteral("last_market");
inline const QString lastLangKey = QStringLiteral("last_lang");
inline const QString lastTabKey = QStringLiteral("last_tab");
inline const QString lastWindowSizeKey = QStringLiteral("last_window_size");
inline const QString textSizeKey = QStringLiteral("text_size_percent");
inline const QString notifyScopeKey = QStringLiteral("notify_scope");
inline const QString notifyWordsKey = QStringLiteral("notify_words");
inline const QString nightThemeKey = QStringLiteral("night_theme");

// Which new releases "Notify me of new releases" tells of.
enum class NotifyScope {
    All,     // every new release
    Watched, // those naming a company of the watchlist
    Words,   // those containing any of the words the person typed
};

// When the Night reading theme is in force.
enum class NightTheme {
    Off,          // never: the ink theme
    FollowSystem, // while the desktop is dark
    On,           // always
};

// The view the last run left, as far as it was stored and is still valid: a market and a
// language of the selectors' vocabularies, a tab index 0–3 and a size of at least 200 × 200.
struct LastView {
    std::optional<std::string> market;
    std::optional<std::string> lang;
    std::optional<int> tab;
    std::optional<QSize> size;
};

class ReadingOptions final : public QObject {
    Q_OBJECT

  public:
    // Reads the stored choices; a value that is missing or not one this program writes reads
    // as off.
    explicit ReadingOptions(Preferences& preferences, QObject* parent = nullptr);

    Preferences& preferences() const { return preferences_; }

    int refreshMinutes() const { return refreshMinutes_; }
    bool notify() const { return notify_; }
    bool tray() const { return tray_; }
    bool startHidden() const { return startHidden_; }
    bool restoreView() const { return restoreView_; }
    // "Reuse the open window on a new start": a later start on this profile
    // without command-line options brings this window forward instead of opening another.
    bool singleWindow() const { return singleWindow_; }
    NotifyScope notifyScope() const { return notifyScope_; }
    // The words as typed (see noticeWords in reading/notice_filter.h for how they are read).
    QString notifyWords() const { return notifyWords_; }
    NightTheme nightTheme() const { return nightTheme_; }

    // Each setter stores the choice at once and announces it when it changed. A refresh
    // interval not among refreshChoices is taken as Off.
    void setRefreshMinutes(int minutes);
    void setNotify(bool on);
    void setTray(bool on);
    void setStartHidden(bool on);
    void setRestoreView(bool on);
    void setSingleWindow(bool on);
    void setNotifyScope(NotifyScope scope);
    void setNotifyWords(const QString& words);
    void setNightTheme(NightTheme night);

    // The last view, written while "Start where I left off" is on (the caller checks), read at
    // start; turning the choice off forgets it.
    LastView lastView() const;
    void saveMarket(const std::string& market);
    void saveLang(const std::string& lang);
    void saveTab(int tab);
    void saveWindowSize(QSize size);

  signals:
    void refreshMinutesChanged(int minutes);
    void notifyChanged(bool on);
    void trayChanged(bool on);
    void startHiddenChanged(bool on);
    void restoreViewChanged(bool on);
    void singleWindowChanged(bool on);
    void notifyScopeChanged(vellmore::app::NotifyScope scope);
    void notifyWordsChanged(const QString& words);
    void nightThemeChanged(vellmore::app::NightTheme night);

  private:
    // Stores a changed flag; false when it had that value already.
    bool storeFlag(bool& member, bool value, const QString& key);

    Preferences& preferences_;
    int refreshMinutes_ = 0;
    bool notify_ = false;
    bool tray_ = false;
    bool startHidden_ = false;
    bool restoreView_ = false;
    bool singleWindow_ = false;
    NotifyScope notifyScope_ = NotifyScope::All;
    QString notifyWords_;
    NightTheme nightTheme_ = NightTheme::Off;
};

// The stored Night choice, as ReadingOptions reads it (for the start, before the window).
NightTheme storedNightTheme(const Preferences& preferences);

// The text size chosen with Ctrl+Plus/Minus/0, in percent of the system size: kept whatever
// the choices.
std::optional<int> storedTextSizePercent(const Preferences& preferences);
void storeTextSizePercent(Preferences& preferences, int percent);

} // namespace vellmore::app
