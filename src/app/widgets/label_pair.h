// Two labels that always show the same text: the Wire tab's two arrangements each hold one
// member of every pair (status line, tape, vote note, story text), since a widget cannot stand
// in two places.
#pragma once

#include <QLabel>
#include <QString>

#include <array>

namespace vellmore::app {

class LabelPair {
  public:
    // Makes two plain-text labels (server text is never read as markup) with `text`, made by
    // plainLabel.
    explicit LabelPair(const QString& text = {}, bool wordWrap = true);

    QLabel* operator[](int i) const { return labels_.at(std::size_t(i)); }
    QString text() const { return labels_[0]->text(); }
    void setText(const QString& text) const;

  private:
    std::array<QLabel*, 2> labels_{};
};

// A plain-text label. With word wrap it is a WrapLabel: lines break at word boundaries and
// inside words too long for the width, so no text widens it; without, a one-line QLabel.
QLabel* plainLabel(const QString& text, bool wordWrap = true);

} // namespace vellmore::app
