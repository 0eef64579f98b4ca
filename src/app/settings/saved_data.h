// The Settings tab's "Saved data" group (a titled group box, announced as a group by that
// name): where the local store is and how big, the copies set aside beside it, and a button
// that empties it and deletes those copies after a confirmation that names them. The figures are
// read again each time the group is shown and after the store was emptied. UI thread only.
#pragma once

#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;

namespace vellmore::app {

class AppStore;

class SavedDataGroup final : public QGroupBox {
    Q_OBJECT

  public:
    explicit SavedDataGroup(AppStore& store, QWidget* parent = nullptr);

    // The location and size.
    QLabel* where() const { return where_; }
    QPushButton* forgetButton() const { return forget_; }
    // The confirmation while it is open, else null.
    QMessageBox* confirmation() const { return confirmation_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void confirm();

    AppStore& store_;
    QLabel* where_ = nullptr;
    QPushButton* forget_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QStringList setAside_; // file names of the copies set aside, as last read
    bool forgetting_ = false;
};

} // namespace vellmore::app
