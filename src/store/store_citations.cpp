// Finding the kept story an answer's citation names.
#include "store/store.h"

#include "store/sqlite.h"
#include "store/store_impl.h"

namespace vellmore::store {

using sql::Db;
using sql::Stmt;

namespace {

// Between a citation's label and its title.
constexpr std::string_view labelTitleSeparator = " \xE2\x80\x94 "; // " — "

} // namespace

std::vector<std::int64_t> Store::citedStories(std::string_view server,
                                              const std::vector<std::string>& citations) const {
    return impl_->read<std::vector<std::int64_t>>([&](Db& db) {
        std::vector<std::int64_t> ids(citations.size(), 0);
        // Both look-ups go by the title index.
        Stmt byTitle(db, "SELECT id FROM stories WHERE server = ?1 AND title = ?2 "
                         "ORDER BY seen_at DESC, id DESC LIMIT 1");
        Stmt byLabelTitle(db, "SELECT id FROM stories WHERE server = ?1 AND title = ?2 "
                              "AND label = ?3 ORDER BY seen_at DESC, id DESC LIMIT 1");
        for (std::size_t i = 0; i < citations.size(); ++i) {
            const std::string_view text = citations[i];
            if (text.empty()) continue;
            byTitle.reset();
            byTitle.bind(1, server).bind(2, text);
            if (byTitle.step()) {
                ids[i] = byTitle.integer(0);
                continue;
            }
            // A label may itself hold the separator: try every place it stands.
            for (std::size_t at = text.find(labelTitleSeparator); at != std::string_view::npos;
                 at = text.find(labelTitleSeparator, at + 1)) {
                byLabelTitle.reset();
                byLabelTitle.bind(1, server)
                    .bind(2, text.substr(at + labelTitleSeparator.size()))
                    .bind(3, text.substr(0, at));
                if (byLabelTitle.step()) {
                    ids[i] = byLabelTitle.integer(0);
                    break;
                }
            }
        }
        return ids;
    });
}

} // namespace vellmore::store
