/*
 * Shows two text lines and a Refresh button, and fills the lines from a request that runs outside
 * the UI thread. refresh() fetches a client, calls TV() in a task and passes the result to
 * uiDoFor, whose callback writes the labels. The first answer or error sets answered_, which from
 * then on lets showEvent have the lines read out. A result that arrives while the page is visible
 * is announced at once.
 */
#include "live_tv/live_tv.h"

#include "base/announce.h"
#include "base/client_text.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "widgets/heading.h"
#include "widgets/plain_label.h"
#include "widgets/tab_column.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vellmore::app {

LiveTVTab::LiveTVTab(ClientSource client, QWidget* parent)
    : QWidget(parent), client_(std::move(client)) {
    auto* column = tabColumn(this);
    now_ = plainLabel(QStringLiteral("Now"));
    next_ = plainLabel(QStringLiteral("Next"));
    for (QLabel* line : {now_, next_}) {
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        line->setFocusPolicy(Qt::StrongFocus);
    }
    auto* refresh = new QPushButton(QStringLiteral("Refresh"));
    column->addWidget(headingLabel(QStringLiteral("Live TV")));
    column->addWidget(now_);
    column->addWidget(next_);
    column->addWidget(refresh, 0, Qt::AlignLeft);
    finishTabColumn(column);
    connect(refresh, &QPushButton::clicked, this, &LiveTVTab::refresh);
}

void LiveTVTab::refresh() {
    // The client is fetched anew for each request instead of being kept by the tab.
    auto client = client_();
    QObject* context = this;
    QLabel* now = now_;
    QLabel* next = next_;
    startTask([context, client, now, next](std::stop_token stop) {
        auto result = client->TV(stop);
        uiDoFor(context, [context, result, now, next] {
            auto* tab = static_cast<LiveTVTab*>(context);
            // Set before the error check, so a failed request counts as something to tell too.
            tab->answered_ = true;
            // On an error only the first line changes: it carries the message, while the second
            // keeps what it showed before.
            if (!result.ok()) {
                now->setText(qs(*result.error));
                if (tab->isVisible()) announce(now);
                return;
            }
            const auto& tv = result.value;
            now->setText(QStringLiteral("Now: ") +
                         (tv.Now.empty() ? QStringLiteral("The next brief is being prepared.")
                                         : qs(tv.Now)));
            next->setText(QStringLiteral("Next: ") +
                          (tv.Next.empty() ? QStringLiteral("Up next fills as clips are ready.")
                                           : qs(tv.Next)));
            if (tab->isVisible()) tab->announceShown();
        });
    });
}

void LiveTVTab::announceShown() {
    announce(now_, now_->text() + QStringLiteral(". ") + next_->text());
}

void LiveTVTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened (not merely uncovered by a restored window), with something to tell, and the
    // keyboard left outside (on the tabs): where it moved in, the reader reads the line it
    // reached. The keyboard moves in after the page shows.
    if (event->spontaneous() || !answered_) return;
    // The zero delay lets the event loop finish moving the focus before it is tested. The tab may
    // have been left by then, hence the isVisible() check.
    QTimer::singleShot(0, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        if (isVisible() && (focus == nullptr || !isAncestorOf(focus))) announceShown();
    });
}

LiveTVTab* liveTV(vellmoreUI& ui) {
    auto* tab = new LiveTVTab(ui.state->clientSource());
    tab->refresh(); // the first request goes out while the window is built
    return tab;
}

} // namespace vellmore::app
