// Streaming: the question's task appends each token to the text that has arrived but is not yet
// shown, and hands the UI thread one "show what arrived" step only when none is already waiting.
// That step applies at most once per frame and appends just the new piece to the view, so the
// cost of an answer grows with its length, and no copy of the whole answer is ever queued.
#include "screens/vavavud_panel.h"

#include "screens/answer_view.h"
#include "shell/client_text.h"
#include "shell/tasks.h"
#include "shell/theme.h"
#include "shell/ui_do.h"
#include "shell/vellmore_ui.h"
#include "widgets/heading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace vellmore::app {

namespace {

constexpr int frameMs = 16;
// The longest answer kept, in bytes: many times any real answer. A stream that goes on past it
// is stopped and the answer shown as cut off, so no stream can exhaust memory.
constexpr std::size_t maxAnswerBytes = 512 * 1024;

// One question's text on its way from the task to the view.
struct AnswerStream {
    // Shared by the task and the UI thread.
    std::mutex mutex;
    std::string arrived; // tokens not yet shown
    bool stepWaiting = false;

    // Task only.
    std::size_t received = 0;
    bool tooLong = false;

    // UI thread only: everything shown so far, the question's answer buffer.
    QString shown;
    QElapsedTimer lastShown;
};

// Applies what has arrived for `stream` to the view: appended when the view shows this stream
// already, otherwise the whole text so far replaces what another question left there.
void showArrived(AnswerView& view, AnswerStream& stream) {
    std::string piece;
    {
        std::lock_guard lock(stream.mutex);
        piece.swap(stream.arrived);
        stream.stepWaiting = false;
    }
    stream.lastShown.start();
    if (piece.empty()) return;
    const QString text = qs(piece);
    stream.shown += text;
    if (view.writer() == &stream) {
        view.append(text);
    } else {
        view.setText(stream.shown);
        view.setWriter(&stream);
    }
}

// The UI-thread step handed over by the task: waits out the rest of the frame if the last
// update was less than a frame ago, then shows what arrived meanwhile.
void showStep(QPointer<AnswerView> view, std::shared_ptr<AnswerStream> stream) {
    if (view == nullptr) return;
    if (stream->lastShown.isValid()) {
        const qint64 left = frameMs - stream->lastShown.elapsed();
        if (left > 0) {
            QTimer::singleShot(int(left), view, [view, stream] { showStep(view, stream); });
            return;
        }
    }
    showArrived(*view, *stream);
}

QString joinedCitations(const std::vector<std::string>& citations) {
    QString text;
    for (const auto& line : citations) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += qs(line);
    }
    return text;
}

QString cutOffLine(const QString& error) {
    return QStringLiteral("answer cut off: ") + error;
}

} // namespace

VavavudPanel::VavavudPanel(QWidget* parent) : QWidget(parent) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &VavavudPanel::closeRequested);
    // The overlay covers the wire: it paints the window background so nothing shows through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    const int pad = themePadding();
    column->setContentsMargins(pad * 2, pad * 2, pad * 2, pad * 2);
    column->setSpacing(pad);

    auto* title = headingLabel(QStringLiteral("Vavavud"));
    question_ = new QLineEdit;
    question_->setPlaceholderText(QStringLiteral("LHV Group"));
    question_->setAccessibleName(QStringLiteral("Question"));
    auto* ask = new QPushButton(QStringLiteral("Ask"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    answer_ = new AnswerView(QStringLiteral("Ask about a company or a market."));

    column->addWidget(title);
    column->addWidget(question_);
    column->addWidget(ask);
    column->addWidget(close);
    column->addWidget(answer_, 1);

    connect(ask, &QPushButton::clicked, this, [this] { emit askClicked(question_->text()); });
    connect(close, &QPushButton::clicked, this, &VavavudPanel::closeRequested);
}

bool VavavudPanel::focusNextPrevChild(bool next) {
    QWidget* from = QApplication::focusWidget();
    if (from == nullptr || !isAncestorOf(from)) from = this;
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != from);
    return false;
}

void VavavudPanel::ask(std::shared_ptr<const Client> client, const std::string& lang,
                       const QString& question) {
    answer_->setText(QString());
    answer_->setAccessibleDescription(QString()); // quietly: nothing to announce yet
    auto stream = std::make_shared<AnswerStream>();
    answer_->setWriter(stream.get());
    QPointer<AnswerView> view = answer_;
    QObject* context = this;
    const std::string q = ss(question);
    startTask([context, view, client, lang, q, stream](std::stop_token stop) {
        // Stopped by the program's end, or by this question when its answer grows too long.
        std::stop_source ours;
        std::stop_callback forward(stop, [&ours] { ours.request_stop(); });
        auto onToken = [context, view, stream, &ours](const std::string& token) {
            if (stream->tooLong) return;
            stream->received += token.size();
            if (stream->received > maxAnswerBytes) {
                stream->tooLong = true;
                ours.request_stop();
                return;
            }
            {
                std::lock_guard lock(stream->mutex);
                stream->arrived += token;
                if (stream->stepWaiting) return;
                stream->stepWaiting = true;
            }
            uiDoFor(context, [view, stream] { showStep(view, stream); });
        };
        auto result = client->StreamChat(ours.get_token(), q, lang, onToken);
        if (stream->tooLong)
            result.error =
                Error(ErrorKind::Decode,
                      "answer longer than " + std::to_string(maxAnswerBytes / 1024) + " KiB");
        uiDoFor(context, [view, stream, result = std::move(result)] {
            if (view == nullptr) return;
            showArrived(*view, *stream); // what is still on its way comes first
            const QString& buffer = stream->shown;
            const auto& citations = result.value.Citations;
            if (result.error && buffer.isEmpty()) {
                view->setText(qs(*result.error));
                view->announce(QStringLiteral("answer failed"));
                return;
            }
            // A stream broken off after some of the answer arrived: keep what arrived and say
            // that it is not the whole answer, and why.
            const bool cutOff = result.error && !trimSpace(ss(buffer)).empty();
            if (cutOff || !citations.empty()) {
                QString text = qs(trimSpace(ss(buffer)));
                if (!citations.empty()) text += QStringLiteral("\n\n") + joinedCitations(citations);
                if (cutOff) text += QStringLiteral("\n\n") + cutOffLine(qs(*result.error));
                view->setText(text);
            }
            view->announce(cutOff ? QStringLiteral("answer cut off")
                                  : QStringLiteral("answer finished"));
        });
    });
}

VavavudPanel* copilotPanel(vellmoreUI& ui) {
    auto* panel = new VavavudPanel;
    ui.researchLog = panel->answer();
    ui.researchEntry = panel->question();
    vellmoreUI* record = &ui;
    QObject::connect(panel, &VavavudPanel::askClicked, panel,
                     [record](const QString& question) { askResearch(*record, question); });
    QObject::connect(panel, &VavavudPanel::closeRequested, panel,
                     [record] { showCopilot(*record, false); });
    return panel;
}

void askResearch(vellmoreUI& ui, const QString& question) {
    if (ui.researchLog == nullptr) return;
    if (auto* panel = qobject_cast<VavavudPanel*>(ui.copilot))
        panel->ask(ui.client, ui.lang, question);
}

} // namespace vellmore::app
