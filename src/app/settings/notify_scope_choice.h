// Under "Notify me of new releases" in Settings → Reading: which new releases a notice tells
// of — all of them, only those naming a watched company, or only those containing any of the
// words typed in the entry under the third choice. Shown while notices are on; every change is
// stored at once through the reading options. The entry is enabled while its choice is.
#pragma once

#include <QWidget>

class QLineEdit;
class QRadioButton;

namespace vellmore::app {

class ReadingOptions;

class NotifyScopeChoice final : public QWidget {
    Q_OBJECT

  public:
    explicit NotifyScopeChoice(ReadingOptions& options, QWidget* parent = nullptr);

    QRadioButton* allChoice() const { return all_; }
    QRadioButton* watchedChoice() const { return watched_; }
    QRadioButton* wordsChoice() const { return words_; }
    QLineEdit* wordsEntry() const { return entry_; }

  private:
    void followNotify(bool on);

    ReadingOptions& options_;
    QRadioButton* all_ = nullptr;
    QRadioButton* watched_ = nullptr;
    QRadioButton* words_ = nullptr;
    QLineEdit* entry_ = nullptr;
};

} // namespace vellmore::app
