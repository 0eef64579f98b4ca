// The Vavavud panel: a question, its answer streamed in, then numbered citations. It lies over
// the Wire tab. While it is up it is a focus scope: Tab and Backtab cycle through its own
// controls only, and Escape asks to close it.
#pragma once

#include "client/client.h"

#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;

namespace vellmore::app {

class AnswerView;

class VavavudPanel final : public QWidget {
    Q_OBJECT

  public:
    explicit VavavudPanel(QWidget* parent = nullptr);

    AnswerView* answer() const { return answer_; }
    QLineEdit* question() const { return question_; }

    // Asks `question` through `client` in language `lang`: clears the answer, then shows it
    // as it streams in, at most once per frame, and finally with its citations (or the error).
    // A new question takes the view over from one still streaming.
    void ask(std::shared_ptr<const Client> client, const std::string& lang,
             const QString& question);

  signals:
    // "Ask", with the question entry's text as typed.
    void askClicked(const QString& question);
    // "Close" or Escape.
    void closeRequested();

  protected:
    bool focusNextPrevChild(bool next) override;

  private:
    QLineEdit* question_ = nullptr;
    AnswerView* answer_ = nullptr;
};

} // namespace vellmore::app
