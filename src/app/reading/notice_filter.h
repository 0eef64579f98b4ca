// Which new releases a notice tells of, by the choice under "Notify me of new releases": all of
// them, those naming a watched company (the wire's own company matching), or those containing
// any of the words the person typed. Words are matched as the companies are: whole words,
// letter case ignored, several words in a row for an entry of several words, plain text only
// (no character of an entry has a meaning of its own). Pure logic, no widgets.
#pragma once

#include "company/company_matcher.h"
#include "reading/reading_options.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellmore::app {

// The entries of a typed list: separated by commas, semicolons or line breaks, each trimmed,
// blanks inside kept; empty entries and repeats (letter case ignored) dropped, first kept.
QStringList noticeWords(const QString& typed);

class NoticeFilter {
  public:
    // All: every release. Watched: those `watched` names. Words: those naming any of `words`;
    // with no words, none.
    NoticeFilter(NotifyScope scope, std::vector<WatchedCompany> watched, const QString& words);

    bool wanted(const QString& label, const QString& title, const QString& summary) const;

  private:
    NotifyScope scope_;
    std::optional<CompanyMatcher> matcher_;
};

} // namespace vellmore::app
