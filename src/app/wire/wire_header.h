// The Wire header of one arrangement: the title, the Vavavud button, the headline tape, the
// status line (with the offer of a saved wire below it while there is one, see OfflineWire)
// and the market and language selectors. The tape and the status line follow the
// wire's state. Each header has selectors of its own: a choice in one stores the new market or
// language in the state but does not change what the other header's selectors show.
#pragma once

#include "core/wire_layout.h"

#include <QWidget>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace vellmore::app {

struct vellmoreUI;

class TapeStrip;
class WireState;

class WireHeader final : public QWidget {
    Q_OBJECT

  public:
    // The selectors start at the state's market and language; building the header changes
    // nothing and loads nothing.
    WireHeader(WireLayout layout, WireState& state, QWidget* parent = nullptr);

    WireLayout layout() const { return layout_; }
    QLabel* status() const { return status_; }
    QLabel* tape() const;
    // "Show saved wire (…)": hidden until OfflineWire offers a saved wire.
    QPushButton* savedWireButton() const { return savedWire_; }

  signals:
    void vavavudClicked();
    // A selector chose a market or language other than the state's, and stored it there.
    void filtersChanged();

  private:
    enum class Filter { Market, Language };

    QWidget* filters();
    QComboBox* selector(QWidget* pair, const QStringList& options, Filter filter,
                        const QString& accessibleName);
    const std::string& value(Filter filter) const;

    WireLayout layout_;
    WireState& state_;
    TapeStrip* tape_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* savedWire_ = nullptr;
};

// Builds one arrangement's header, connected to the wire's actions (called by newUI).
WireHeader* header(vellmoreUI& ui, WireLayout layout);

} // namespace vellmore::app
