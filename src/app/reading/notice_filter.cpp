/*
 * Decides whether a release deserves a notice. The constructor turns the scope into at most one
 * matcher, and wanted() asks it about each release; scope All needs no matcher and accepts at
 * once.
 */
#include "reading/notice_filter.h"

#include <QRegularExpression>

namespace vellmore::app {

QStringList noticeWords(const QString& typed) {
    static const QRegularExpression separators(QStringLiteral("[,;\\n\\r]"));
    QStringList words;
    for (const QString& part : typed.split(separators)) {
        // Simplified before the two checks, so spacing cannot hide a blank or a repeat: "rate cut;
        // Rate  Cut, oil" gives "rate cut" and "oil".
        const QString word = part.simplified();
        if (word.isEmpty()) continue;
        if (words.contains(word, Qt::CaseInsensitive)) continue;
        words << word;
    }
    return words;
}

NoticeFilter::NoticeFilter(NotifyScope scope, std::vector<WatchedCompany> watched,
                           const QString& words)
    : scope_(scope) {
    switch (scope_) {
    case NotifyScope::All:
        break;
    case NotifyScope::Watched:
        matcher_.emplace(std::move(watched));
        break;
    case NotifyScope::Words: {
        // Each word as a company with that name and no symbol: matched as names are.
        std::vector<WatchedCompany> terms;
        for (const QString& word : noticeWords(words))
            terms.push_back({QString(), word});
        matcher_.emplace(std::move(terms));
        break;
    }
    }
}

bool NoticeFilter::wanted(const QString& label, const QString& title,
                          const QString& summary) const {
    if (scope_ == NotifyScope::All) return true;
    return matcher_ && !matcher_->match(label, title, summary).isEmpty();
}

} // namespace vellmore::app
