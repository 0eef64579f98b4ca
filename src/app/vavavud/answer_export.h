// Exporting Vavavud answers as a Markdown file: where the file is suggested to go, the dialog
// that asks, and the note that says how it went. UI thread only.
#pragma once

#include "vavavud/answer_markdown.h"

#include <QList>
#include <QString>

class QWidget;

namespace vellmore::app {

// "Vavavud history.md" (the whole history) or "Vavavud answer.md" in the user's documents
// folder, or the home folder when there is none.
QString defaultExportPath(bool wholeHistory);

// Asks with a file dialog where to export to; empty when the user cancels.
QString askExportPath(QWidget* parent, const QString& suggested);

// Writes `answers` as Markdown to `path` and returns the note for below "Export…":
// "Exported 1 answer to PATH", "Exported N answers to PATH" or "export failed: REASON".
QString exportAnswersTo(const QString& path, const QList<MarkdownAnswer>& answers,
                        bool wholeHistory);

} // namespace vellmore::app
