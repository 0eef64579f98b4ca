// Under a Vavavud answer: its citations that name a story this server's store keeps, each an
// item that opens that story in the wire ("Open a cited story"). A citation names a story by
// its title, or by its label, " — " and its title. Citations the store has no story for stay
// plain text in the answer and get no item; with none to show, nothing shows.
//
// Each item is reached with Tab, moved between with the arrow keys, and opened with Enter,
// Return or Space (or a click); screen readers hear it as a link named by the citation's text,
// as plain text. The look-up runs on the store's reader, never on the UI thread. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vellmore::app {

class AppStore;

// The citation lines of an answer as the panel shows it: after the answer's text and an empty
// line, lines of a number, ". " and the citation's text. Each line's text, without its number.
struct CitationLine {
    QString line; // as shown: "2. Markets — Nokia raises its outlook"
    QString text; // the citation's text: "Markets — Nokia raises its outlook"
};
std::vector<CitationLine> citationLines(const QString& answer);

// What an item shows and is named by: the line, or its first characters and "…" past
// citationShownChars, so that a giant title never has to be laid out on every paint.
inline constexpr qsizetype citationShownChars = 300;
QString citationLinkText(const QString& line);

// One citation that opens its story: drawn as a link (the link ink, underlined, wrapped).
class CitationLink final : public QAbstractButton {
    Q_OBJECT

  public:
    CitationLink(const QString& text, std::int64_t storyId, QWidget* parent = nullptr);

    std::int64_t storyId() const { return storyId_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRect textRect(int width) const;
    std::int64_t storyId_;
};

class CitationLinks final : public QWidget {
    Q_OBJECT

  public:
    explicit CitationLinks(QWidget* parent = nullptr);

    // Looks the citations of `answer` up among the stories of `serverKey` in `store` (may be
    // null: nothing shows) and shows an item for each one found. An answer without citations
    // shows nothing. A later lookUp() or clear() makes the answer of an earlier one go unused.
    void lookUp(const QString& answer, const std::string& serverKey, AppStore* store);
    void clear();

    // The answer the items are for (empty when none are asked for).
    const QString& answer() const { return answer_; }
    const std::vector<CitationLink*>& links() const { return links_; }

  signals:
    // An item was activated: the story to open.
    void storyChosen(std::int64_t storyId);
    // The items changed (a look-up answered, or they were cleared).
    void linksChanged();

  private:
    void showFound(const std::vector<CitationLine>& lines, const std::vector<std::int64_t>& ids);
    void removeLinks();

    QVBoxLayout* column_ = nullptr;
    QLabel* caption_ = nullptr;
    std::vector<CitationLink*> links_;
    QString answer_;
    std::uint64_t generation_ = 0;
};

} // namespace vellmore::app
