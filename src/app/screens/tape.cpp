// The headline tape: the first headline at once after each load, then the next every 4 seconds.
// Each tape label shows one line, elided at the end, with the whole headline as its tooltip and
// accessible description. Its height never depends on the headline and its width never pushes
// the layout, so a tick repaints the tape labels and nothing else.
#include "shell/vellmore_ui.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace vellmore::app {

namespace {

constexpr int tapePeriodMs = 4000;

// Paints a label's text on one line, elided at the end to the label's width.
class ElideOneLine final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* label = static_cast<QLabel*>(watched);
        QPainter painter(label);
        const QRect area = label->contentsRect();
        const QString shown =
            label->fontMetrics().elidedText(label->text(), Qt::ElideRight, area.width());
        label->style()->drawItemText(
            &painter, area,
            int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
            label->palette(), label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
};

// Holds one tape label at its own size. A new text makes a label ask its parent for a new
// layout, and every layout pass above climbs on to the tab widget, which repaints everything
// it holds; this holder has no layout, so the request stops here. Its own size is one line of
// the label's font, whatever the width.
class TapeStrip final : public QWidget {
  public:
    explicit TapeStrip(QLabel* label) : label_(label) {
        label->setParent(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFocusProxy(label);
    }
    QSize sizeHint() const override {
        const QMargins m = label_->contentsMargins();
        return {0, label_->fontMetrics().height() + m.top() + m.bottom() + 2 * label_->margin()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void resizeEvent(QResizeEvent*) override { label_->setGeometry(rect()); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }

  private:
    QLabel* label_;
};

// The tooltip of a plain text: as it is when Qt would show it as plain text, otherwise escaped
// inside a rich-text wrapper so that it reads exactly as written.
QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace

void makeTape(vellmoreUI& ui, const QString& text) {
    for (int i = 0; i < 2; ++i) {
        QLabel* label = ui.tape[i];
        label->setWordWrap(false);
        label->setTextFormat(Qt::PlainText);
        // Opaque, so that a new headline repaints the label alone, not the header beneath it.
        label->setAutoFillBackground(true);
        label->installEventFilter(new ElideOneLine(label));
    }
    setTapeText(ui, text);
}

QWidget* tapeStrip(vellmoreUI& ui, int i) {
    QLabel* label = ui.tape[i];
    if (auto* strip = dynamic_cast<TapeStrip*>(label->parentWidget())) return strip;
    return new TapeStrip(label);
}

void setTapeText(vellmoreUI& ui, const QString& text) {
    // One line: line breaks in a headline are shown as blanks.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString tip = plainToolTip(text);
    for (int i = 0; i < 2; ++i) {
        QLabel* label = ui.tape[i];
        label->setText(line);
        label->setToolTip(tip);
        label->setAccessibleDescription(text);
    }
}

void spinTape(vellmoreUI& ui) {
    if (ui.rows.empty()) return;
    vellmoreUI* state = &ui;
    auto k = std::make_shared<std::uint64_t>(0);
    auto step = [state, k] {
        const auto& rows = state->rows;
        const Story& entry = rows[*k % rows.size()];
        setTapeText(*state, qs(entry.Label) + QStringLiteral(" — ") + qs(entry.Title));
        ++*k;
    };
    step();
    if (ui.tapeOn) return;
    ui.tapeOn = true;
    // The timer keeps the counter of the call that started it for the rest of the run.
    auto* timer = new QTimer(ui.tabs);
    timer->setInterval(tapePeriodMs);
    QObject::connect(timer, &QTimer::timeout, timer, [state, step] {
        if (!state->rows.empty()) step();
    });
    timer->start();
}

} // namespace vellmore::app
