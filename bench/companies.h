// Watched companies for the window benchmarks: CO0.HE "Company0 Oyj", CO1.HE "Company1 Oyj", …
#pragma once

#include "company/watchlist_model.h"

#include <vector>

namespace vellmore::bench {

inline std::vector<app::WatchRow> companies(int n) {
    std::vector<app::WatchRow> rows;
    for (int i = 0; i < n; ++i) {
        app::WatchRow r;
        r.symbol = QStringLiteral("CO%1.HE").arg(i);
        r.name = QStringLiteral("Company%1 Oyj").arg(i);
        rows.push_back(r);
    }
    return rows;
}

} // namespace vellmore::bench
