// Which watched companies a story names. A company is named by its name from its last quote
// or by its symbol without the exchange suffix ("NOKIA" for "NOKIA.HE"), matched as whole
// words without regard to letter case: "Nokia's results" names Nokia, "Nokiantie" does not.
// Words are runs of letters and digits; a name of several words matches those words in a row
// with anything but letters and digits between them. A symbol stem of a single character
// names nothing (it would match every "a").
//
// Pure logic, no widgets: a matcher is built on the UI thread and may then be used from any one
// thread at a time.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

namespace vellmore::app {

struct WatchedCompany {
    QString symbol; // as the server returned it
    QString name;   // from the last quote; may be empty

    bool operator==(const WatchedCompany&) const = default;
};

// "NOKIA.HE" -> "NOKIA"; a symbol without a suffix is its own stem.
QString symbolStem(const QString& symbol);

class CompanyMatcher {
  public:
    explicit CompanyMatcher(std::vector<WatchedCompany> companies);
    // Movable, not copyable: the index points into the terms.
    CompanyMatcher(CompanyMatcher&&) = default;
    CompanyMatcher& operator=(CompanyMatcher&&) = default;
    CompanyMatcher(const CompanyMatcher&) = delete;
    CompanyMatcher& operator=(const CompanyMatcher&) = delete;

    bool empty() const { return terms_.empty(); }

    // The symbols of the companies named in any of the texts, in watchlist order, each once.
    // A name never spans two texts.
    QStringList match(const QString& label, const QString& title, const QString& summary) const;

  private:
    struct Term {
        std::vector<std::u16string> words; // case-folded
        int company;
    };
    void scan(const QString& text, std::vector<char>& hit) const;

    std::vector<WatchedCompany> companies_;
    std::vector<Term> terms_;
    // First word of a term -> the terms starting with it. Views into terms_, which no longer
    // changes once built.
    std::unordered_map<std::u16string_view, std::vector<int>> byFirstWord_;
    mutable std::vector<std::u16string_view> words_; // scratch for scan
    mutable QString folded_;                         // scratch for scan
};

} // namespace vellmore::app
