/*
 * Translates the reading choices between typed values and the texts of the preference store. The
 * constructor reads each choice once into a member, and the getters answer from there. A setter
 * compares first, then updates the member, writes the text and emits, so listeners see the new
 * value and a repeated value causes no signal. The last view has no members: it is written through
 * the save methods and read and checked afresh by lastView().
 */
#include "reading/reading_options.h"

#include "base/preferences.h"
#include "core/wire_vocabulary.h"

#include <algorithm>
#include <array>

namespace vellmore::app {

namespace {

const QString on = QStringLiteral("1");
const QString off = QStringLiteral("0");

bool readFlag(const Preferences& prefs, const QString& key) {
    return prefs.read(key, off) == on;
}

// A whole number as this program writes it (digits only, no sign or blanks), or nothing.
std::optional<int> readNumber(const Preferences& prefs, const QString& key) {
    const QString text = prefs.read(key, QString());
    // Nine digits at most keep the value within int: 999999999 still fits, so toInt() cannot
    // overflow on a text that passes.
    if (text.isEmpty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return std::nullopt;
    return text.toInt();
}

std::optional<std::string> readCode(const Preferences& prefs, const QString& key,
                                    const QStringList& vocabulary) {
    // The match is exact, so a code the selectors do not offer reads as nothing and never reaches
    // them.
    const QString text = prefs.read(key, QString());
    if (!vocabulary.contains(text)) return std::nullopt;
    return text.toStdString();
}

// "WxH" with both at least 200 and at most what a widget may be.
std::optional<QSize> readSize(const Preferences& prefs, const QString& key) {
    // "1280x800" gives two parts and a size of 1280 by 800. "1280" gives one part and "150x800"
    // misses the lower bound, so both read as nothing.
    const QStringList parts = prefs.read(key, QString()).split(QLatin1Char('x'));
    if (parts.size() != 2) return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    constexpr int largest = 16777215; // QWIDGETSIZE_MAX
    if (!okW || !okH || w < 200 || h < 200 || w > largest || h > largest) return std::nullopt;
    return QSize(w, h);
}

// The stored texts of a choice, in the order of its enumerators; the first is the default.
constexpr std::array<const char*, 3> scopeTexts = {"all", "watched", "words"};
constexpr std::array<const char*, 3> nightTexts = {"off", "system", "on"};
// Longer typed word lists are cut here when read back.
constexpr qsizetype notifyWordsLimit = 4096;

// The position of the matching text becomes the enumerator: "words" at index 2 gives
// NotifyScope::Words. The setters index the same arrays when they write, so an enumerator added or
// moved needs the same change in its array, or stored choices change their meaning.
template <class Choice, std::size_t N>
Choice readChoice(const Preferences& prefs, const QString& key,
                  const std::array<const char*, N>& texts) {
    const QString text = prefs.read(key, QString());
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(texts[i])) return Choice(i);
    return Choice(0);
}

} // namespace

ReadingOptions::ReadingOptions(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    const int minutes = readNumber(preferences_, refreshMinutesKey).value_or(0);
    // A stored number that is not offered, such as 7, becomes 0 here; the stored text itself stays
    // until a setter writes.
    refreshMinutes_ =
        std::find(refreshChoices.begin(), refreshChoices.end(), minutes) != refreshChoices.end()
            ? minutes
            : 0;
    notify_ = readFlag(preferences_, notifyKey);
    tray_ = readFlag(preferences_, trayKey);
    startHidden_ = readFlag(preferences_, startHiddenKey);
    restoreView_ = readFlag(preferences_, restoreViewKey);
    singleWindow_ = readFlag(preferences_, singleWindowKey);
    notifyScope_ = readChoice<NotifyScope>(preferences_, notifyScopeKey, scopeTexts);
    notifyWords_ = preferences_.read(notifyWordsKey, QString()).left(notifyWordsLimit);
    nightTheme_ = storedNightTheme(preferences_);
}

// Replaced by 0 before the comparison, so 7 while the interval is already Off neither writes nor
// emits.
void ReadingOptions::setRefreshMinutes(int minutes) {
    if (std::find(refreshChoices.begin(), refreshChoices.end(), minutes) == refreshChoices.end())
        minutes = 0;
    if (minutes == refreshMinutes_) return;
    refreshMinutes_ = minutes;
    preferences_.write(refreshMinutesKey, QString::number(minutes));
    emit refreshMinutesChanged(minutes);
}

// Updates the member and the store before the caller emits; a false result tells the caller to
// stay silent.
bool ReadingOptions::storeFlag(bool& member, bool value, const QString& key) {
    if (value == member) return false;
    member = value;
    preferences_.write(key, value ? on : off);
    return true;
}

void ReadingOptions::setNotify(bool value) {
    if (storeFlag(notify_, value, notifyKey)) emit notifyChanged(value);
}

void ReadingOptions::setTray(bool value) {
    if (storeFlag(tray_, value, trayKey)) emit trayChanged(value);
}

void ReadingOptions::setStartHidden(bool value) {
    if (storeFlag(startHidden_, value, startHiddenKey)) emit startHiddenChanged(value);
}

void ReadingOptions::setSingleWindow(bool value) {
    if (storeFlag(singleWindow_, value, singleWindowKey)) emit singleWindowChanged(value);
}

// The flag changes before restoreViewChanged goes out, because a listener may ask restoreView()
// while handling it. The keys are emptied before the signal too; readCode, readNumber and readSize
// take an empty text as nothing stored.
void ReadingOptions::setRestoreView(bool value) {
    if (!storeFlag(restoreView_, value, restoreViewKey)) return;
    // Turned off: the last view kept so far is forgotten.
    if (!value)
        for (const QString& key : {lastMarketKey, lastLangKey, lastTabKey, lastWindowSizeKey})
            preferences_.write(key, QString());
    emit restoreViewChanged(value);
}

void ReadingOptions::setNotifyScope(NotifyScope scope) {
    if (scope == notifyScope_) return;
    notifyScope_ = scope;
    preferences_.write(notifyScopeKey, QLatin1String(scopeTexts[std::size_t(scope)]));
    emit notifyScopeChanged(scope);
}

void ReadingOptions::setNotifyWords(const QString& words) {
    // Cut before the comparison, so a text that differs only beyond 4096 characters counts as
    // unchanged.
    const QString kept = words.left(notifyWordsLimit);
    if (kept == notifyWords_) return;
    notifyWords_ = kept;
    preferences_.write(notifyWordsKey, kept);
    emit notifyWordsChanged(kept);
}

void ReadingOptions::setNightTheme(NightTheme night) {
    if (night == nightTheme_) return;
    nightTheme_ = night;
    preferences_.write(nightThemeKey, QLatin1String(nightTexts[std::size_t(night)]));
    emit nightThemeChanged(night);
}

LastView ReadingOptions::lastView() const {
    LastView view;
    view.market = readCode(preferences_, lastMarketKey, wireMarkets());
    view.lang = readCode(preferences_, lastLangKey, wireLanguages());
    // readNumber accepts digits only, so the upper bound is enough: 0 to 3 pass and 4 is dropped.
    if (auto tab = readNumber(preferences_, lastTabKey); tab && *tab <= 3) view.tab = *tab;
    view.size = readSize(preferences_, lastWindowSizeKey);
    return view;
}

// Written without a check, like the language and tab below; lastView() does the checking when it
// reads them back.
void ReadingOptions::saveMarket(const std::string& market) {
    preferences_.write(lastMarketKey, QString::fromStdString(market));
}

void ReadingOptions::saveLang(const std::string& lang) {
    preferences_.write(lastLangKey, QString::fromStdString(lang));
}

void ReadingOptions::saveTab(int tab) {
    preferences_.write(lastTabKey, QString::number(tab));
}

void ReadingOptions::saveWindowSize(QSize size) {
    // A size of 1280 by 800 is stored as "1280x800", the form readSize splits at the "x".
    preferences_.write(lastWindowSizeKey,
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

NightTheme storedNightTheme(const Preferences& preferences) {
    return readChoice<NightTheme>(preferences, nightThemeKey, nightTexts);
}

// Checks only that the text is a whole number. The range is left to the caller: a stored 0 or 900
// comes back as it is.
std::optional<int> storedTextSizePercent(const Preferences& preferences) {
    return readNumber(preferences, textSizeKey);
}

void storeTextSizePercent(Preferences& preferences, int percent) {
    preferences.write(textSizeKey, QString::number(percent));
}

} // namespace vellmore::app
