#include "window/text_size.h"
#include "vavavud/answer_view.h"

#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "reading/reading_options.h"
#include "widgets/heading.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QShortcut>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace vellmore::app {

namespace {

constexpr std::array<double, 13> factors = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                            1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
constexpr int normal = 5;
static_assert(factors[normal] == 1.0);
// The smallest reading text, in pixels: smaller steps are skipped.
constexpr double minimumPixels = 8;

int percentOf(double factor) {
    return int(factor * 100 + 0.5);
}

// Owns the chosen step; lives as a child of the tab container.
class TextSize final : public QObject {
  public:
    explicit TextSize(vellmoreUI& ui) : QObject(ui.tabs), ui_(ui) {
        setObjectName(QStringLiteral("textSize"));
        // The application's font change reaches the windows (and qApp), not every widget.
        qApp->installEventFilter(this);
        shortcut(QKeySequence::ZoomIn, +1);
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), +1);
        shortcut(QKeySequence::ZoomOut, -1);
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), 0);
        // The size chosen in an earlier run, when it is one of the sizes offered.
        if (ui_.app != nullptr) {
            if (auto percent = storedTextSizePercent(*ui_.app)) {
                for (std::size_t i = 0; i < factors.size(); ++i)
                    if (percentOf(factors[i]) == *percent) step_ = int(i);
                if (step_ != normal) apply();
            }
        }
    }

    double factor() const { return factors[std::size_t(step_)]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationFontChange && watched == qApp) apply();
        return false;
    }

  private:
    void shortcut(const QKeySequence& keys, int change) {
        if (keys.isEmpty()) return;
        auto* s = new QShortcut(keys, ui_.tabs);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, change] {
            const int step =
                change == 0 ? normal
                            : std::clamp(step_ + change, lowestStep(), int(factors.size()) - 1);
            if (step != step_ && ui_.app != nullptr)
                storeTextSizePercent(*ui_.app, percentOf(factors[std::size_t(step)]));
            step_ = step;
            apply();
        });
    }

    // The application font times `f`.
    static QFont scaledFont(double f) {
        const QFont system = QApplication::font();
        QFont text;
        if (system.pointSizeF() > 0)
            text.setPointSizeF(system.pointSizeF() * f);
        else
            text.setPixelSize(int(system.pixelSize() * f + 0.5));
        return text;
    }

    double pixels(const QFont& font) const {
        if (font.pixelSize() > 0) return font.pixelSize();
        return font.pointSizeF() * ui_.tabs->logicalDpiY() / 72.0;
    }

    // The smallest step whose reading text is at least minimumPixels high (never above normal).
    int lowestStep() const {
        int step = 0;
        while (step < normal && pixels(scaledFont(factors[std::size_t(step)])) < minimumPixels)
            ++step;
        return step;
    }

    std::vector<QWidget*> areas() const {
        std::vector<QWidget*> out = {ui_.detail[0], ui_.detail[1]};
        if (ui_.researchLog != nullptr) out.push_back(ui_.researchLog);
        for (int i = 1; i < ui_.tabs->count(); ++i)
            out.push_back(ui_.tabs->widget(i));
        return out;
    }

    void apply() {
        // A smaller application font may have put the chosen step below the smallest.
        if (step_ < normal) step_ = std::max(step_, lowestStep());
        const QFont system = QApplication::font();
        const auto scaled = areas();
        const QFont text = scaledFont(factor());
        // At the system size the areas inherit the font again, as they did at start.
        for (QWidget* w : scaled)
            w->setFont(step_ == normal ? QFont() : text);

        for (QLabel* label : ui_.tabs->findChildren<QLabel*>()) {
            const double scale = headingScale(label);
            if (scale <= 0) continue;
            bool inArea = false;
            for (QWidget* w : scaled)
                inArea = inArea || w->isAncestorOf(label);
            label->setFont(headingFont(system, scale * (inArea ? factor() : 1.0)));
        }
    }

    vellmoreUI& ui_;
    int step_ = normal;
};

} // namespace

void installTextSize(vellmoreUI& ui) {
    new TextSize(ui);
}

double textSizeFactor(const vellmoreUI& ui) {
    auto* size =
        ui.tabs->findChild<QObject*>(QStringLiteral("textSize"), Qt::FindDirectChildrenOnly);
    return size != nullptr ? static_cast<const TextSize*>(size)->factor() : 1.0;
}

} // namespace vellmore::app
