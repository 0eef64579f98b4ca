#include "window/accessibility.h"

#include "base/announce.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>

namespace vellmore::app {

namespace {

// The entry taking the focus until Qt reports it, and the one losing it until the report of
// its successor: their caret and selection events are not passed on meanwhile (the reader
// asks for both when it hears of the focus).
QPointer<QLineEdit> gaining;
QPointer<QLineEdit> losing;
QAccessible::UpdateHandler previousHandler = nullptr;

void passOn(QAccessibleEvent* event) {
    if (previousHandler != nullptr) {
        previousHandler(event);
        return;
    }
    // The platform's bridge is reached through updateAccessibility without a handler.
    QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// Whether a focus report names the widget that has the keyboard (or one that contains it or
// that it contains, as with focus proxies), or a popup's part.
bool reportsTheFocus(QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return true;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->window()->windowType() == Qt::Popup) return true;
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr &&
           (focus == widget || widget->isAncestorOf(focus) || focus->isAncestorOf(widget));
}

void filterUpdate(QAccessibleEvent* event) {
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::Focus:
        // A list reports its current row as focused when a load or the other arrangement
        // reselects the open story, also while it is hidden or the keyboard is elsewhere: the
        // reader would follow it away.
        if (!reportsTheFocus(object)) return;
        gaining = nullptr;
        losing = nullptr;
        if (auto* list = qobject_cast<QListView*>(object); list != nullptr && event->child() < 0) {
            // A list that takes the keyboard reports its current row before itself, so the
            // reader ends on the list and the row goes unsaid: the row follows here.
            passOn(event);
            const QModelIndex current = list->currentIndex();
            if (current.isValid() && list->hasFocus()) {
                QAccessibleEvent row(list, QAccessible::Focus);
                row.setChild(current.row());
                QAccessible::updateAccessibility(&row);
            }
            return;
        }
        break;
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        if (object != nullptr && (object == gaining || object == losing)) return;
        break;
    default:
        break;
    }
    passOn(event);
}

// A drop-down that is not editable, as Qt presents it on Linux (its name and value are its
// current text, its caption comes through the label relation), and with its current text as a
// read-only text as well: Orca reads a drop-down's value from its text, or from the selected
// item of its list, which Qt's bridge does not offer, so it heard only "Market combo box".
class Selector final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit Selector(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

    // The current text, read-only, the caret at its start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = box()->currentText();
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(box()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};

class EntryFocusOrder final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::FocusIn && type != QEvent::FocusOut) || !watched->isWidgetType())
            return false;
        auto* entry = qobject_cast<QLineEdit*>(watched);
        if (entry == nullptr) return false;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
        if (type == QEvent::FocusIn)
            gaining = entry;
        else
            losing = entry;
        return false;
    }
};

// A stack of pages as a plain container: its pages are its children as before.
class PlainStack final : public QAccessibleWidget {
  public:
    explicit PlainStack(QWidget* w) : QAccessibleWidget(w, QAccessible::Grouping) {}
};

QAccessibleInterface* ourKinds(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    if (className == QLatin1String("QStackedWidget"))
        return new PlainStack(static_cast<QWidget*>(object));
    if (className == QLatin1String("QComboBox"))
        if (auto* box = static_cast<QComboBox*>(object); !box->isEditable()) {
            // Orca takes a drop-down's change of value for a repeat of its name change and
            // says nothing: a value chosen with the arrow keys (the list closed) is announced.
            QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
                if (box->hasFocus() && !box->view()->isVisible() && !box->currentText().isEmpty())
                    announce(box, box->currentText());
            });
            return new Selector(box);
        }
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed || qApp == nullptr) return;
    installed = true;
    QAccessible::installFactory(ourKinds);
    previousHandler = QAccessible::installUpdateHandler(filterUpdate);
    qApp->installEventFilter(new EntryFocusOrder(qApp));
}

} // namespace vellmore::app
