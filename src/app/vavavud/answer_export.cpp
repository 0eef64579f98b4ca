/*
 * Carries an export from a suggested path, through the save dialog, to a written Markdown file and
 * a one-line note for the user. Cancelling and failing are both reported through the returned
 * strings, and wholeHistory picks matching wording for the file name and the document title.
 */
#include "vavavud/answer_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace vellmore::app {

QString defaultExportPath(bool wholeHistory) {
    // The desktop's documents folder when there is one; a new home may have none, and nothing
    // is created unasked.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(wholeHistory ? QStringLiteral("Vavavud history.md")
                                              : QStringLiteral("Vavavud answer.md"));
}

QString askExportPath(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QStringLiteral("Export answers"), suggested,
                       QStringLiteral("Markdown (*.md)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("md"));
    dialog.selectFile(suggested);
    // An empty string is the only sign of a cancel, so callers must test for it before exporting.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString exportAnswersTo(const QString& path, const QList<MarkdownAnswer>& answers,
                        bool wholeHistory) {
    const QString markdown = answersMarkdown(wholeHistory ? QStringLiteral("Vavavud history")
                                                          : QStringLiteral("Vavavud answer"),
                                             answers);
    // The writer answers with an empty string on success and otherwise with the reason, which goes
    // into the note.
    const QString failure = writeTextFile(path, markdown);
    if (!failure.isEmpty()) return QStringLiteral("export failed: ") + failure;
    // The count is filled in before the path is appended, so a "%1" within the path stays as it
    // is. An empty list reads "Exported 0 answers to".
    return answers.size() == 1
               ? QStringLiteral("Exported 1 answer to ") + path
               : QStringLiteral("Exported %1 answers to ").arg(answers.size()) + path;
}

} // namespace vellmore::app
