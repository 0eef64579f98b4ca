// Vavavud answers written out as Markdown: a title, then per answer its question as a heading, a
// line with the time it was asked, and the answer as it was shown. Every text that came from the
// user or the server is escaped so that a Markdown reader shows it character for character:
// nothing in a question or an answer becomes a heading, list, quote, code, table, link,
// emphasis, HTML or entity, and its line breaks stay line breaks. Pure functions, any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace vellmore::app {

// Plain text as Markdown that renders as that text. Lines stay lines (hard breaks), blank lines
// separate paragraphs, leading white space is kept as no-break spaces (a tab as four) and
// trailing white space is dropped. "\n", "\r\n" and "\r" all end a line.
QString markdownEscaped(const QString& plain);

// One answer as it goes into the file.
struct MarkdownAnswer {
    QString question;
    QDateTime asked; // shown in local time
    QString text;    // the answer as shown, citation lines included
};

// The whole document: "# " and `title`, then each answer in the order given.
QString answersMarkdown(const QString& title, const QList<MarkdownAnswer>& answers);

// Writes `text` as UTF-8 to `path`, replacing the file only once all of it is written. Returns
// the reason when it failed, an empty text when it worked. UI thread or any other.
QString writeTextFile(const QString& path, const QString& text);

} // namespace vellmore::app
