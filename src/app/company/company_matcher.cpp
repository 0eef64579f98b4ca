/*
 * Turns each company's name and symbol stem into case-folded word sequences once, in the
 * constructor, then looks for those sequences in story texts. Terms and texts go through the same
 * folding and splitting, so they compare word by word. match() runs scan() over the three texts
 * with one shared hit list and turns the hits into symbols at the end.
 */
#include "company/company_matcher.h"

#include <algorithm>

namespace vellmore::app {

namespace {

// Combining marks count as part of a word, so a letter followed by a separate accent does not
// split it in two.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

// The words of `folded`, as views into it.
void splitWords(const QString& folded, std::vector<std::u16string_view>& out) {
    out.clear();
    const char16_t* data = reinterpret_cast<const char16_t*>(folded.utf16());
    const qsizetype n = folded.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !isWordChar(folded[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && isWordChar(folded[i]))
            ++i;
        if (i > start) out.emplace_back(data + start, std::size_t(i - start));
    }
}

// Copies the words out, because the views end with the local folded string.
std::vector<std::u16string> foldedWords(const QString& text) {
    const QString folded = text.toCaseFolded();
    std::vector<std::u16string_view> views;
    splitWords(folded, views);
    return {views.begin(), views.end()};
}

} // namespace

QString symbolStem(const QString& symbol) {
    const QString s = symbol.trimmed();
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot gives 0; both keep the whole text rather than an empty
    // stem. "A.B.C" is cut at its last dot, to "A.B".
    if (dot <= 0) return s;
    return s.left(dot);
}

CompanyMatcher::CompanyMatcher(std::vector<WatchedCompany> companies)
    : companies_(std::move(companies)) {
    for (int c = 0; c < int(companies_.size()); ++c) {
        const WatchedCompany& company = companies_[std::size_t(c)];
        auto addTerm = [&](const QString& text) {
            auto words = foldedWords(text);
            if (words.empty()) return;
            // Name "Nokia" and symbol "NOKIA.HE" both fold to the one word "nokia", so a single
            // term is kept; another company with the same words still gets its own.
            const bool same = std::any_of(terms_.begin(), terms_.end(), [&](const Term& t) {
                return t.company == c && t.words == words;
            });
            if (!same) terms_.push_back({std::move(words), c});
        };
        addTerm(company.name);
        const QString stem = symbolStem(company.symbol);
        if (stem.size() > 1) addTerm(stem);
    }
    for (int t = 0; t < int(terms_.size()); ++t)
        byFirstWord_[std::u16string_view(terms_[std::size_t(t)].words.front())].push_back(t);
}

void CompanyMatcher::scan(const QString& text, std::vector<char>& hit) const {
    if (text.isEmpty()) return;
    folded_ = text.toCaseFolded();
    splitWords(folded_, words_);
    const std::size_t n = words_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = byFirstWord_.find(words_[i]);
        if (it == byFirstWord_.end()) continue;
        for (const int t : it->second) {
            const Term& term = terms_[std::size_t(t)];
            // Keeps words_[i + k] in range: with 6 words, a term of three cannot start at i = 4,
            // since 4 + 3 > 6. A company already hit, perhaps by an earlier text, needs no second
            // look.
            if (hit[std::size_t(term.company)] || i + term.words.size() > n) continue;
            bool all = true;
            for (std::size_t k = 1; k < term.words.size() && all; ++k)
                all = words_[i + k] == term.words[k];
            if (all) hit[std::size_t(term.company)] = 1;
        }
    }
}

QStringList CompanyMatcher::match(const QString& label, const QString& title,
                                  const QString& summary) const {
    QStringList symbols;
    if (terms_.empty()) return symbols;
    std::vector<char> hit(companies_.size(), 0);
    scan(label, hit);
    scan(title, hit);
    scan(summary, hit);
    for (std::size_t c = 0; c < companies_.size(); ++c)
        if (hit[c] && !symbols.contains(companies_[c].symbol)) symbols << companies_[c].symbol;
    return symbols;
}

} // namespace vellmore::app
