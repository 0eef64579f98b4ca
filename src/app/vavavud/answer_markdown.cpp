#include "vavavud/answer_markdown.h"

#include <QLocale>
#include <QSaveFile>
#include <QStringList>

namespace vellmore::app {

namespace {

constexpr QChar noBreakSpace(0x00A0);

// Characters that begin markup wherever they stand (emphasis, code, links, HTML, entities,
// tables, strikethrough, math, headings and quotes, e-mail autolinks), and the escape itself.
bool escapedAnywhere(QChar c) {
    switch (c.unicode()) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
    case '<':
    case '>':
    case '&':
    case '#':
    case '|':
    case '~':
    case '$':
    case '@':
        return true;
    default:
        return false;
    }
}

bool asciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool blank(QStringView line) {
    for (QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    return true;
}

// One line (no line break inside) as Markdown text that renders as itself.
QString escapedLine(QStringView line) {
    QString out;
    out.reserve(line.size() + line.size() / 8 + 4);
    qsizetype start = 0;
    // Indentation would make code or nest a list: it is kept as no-break spaces, which Markdown
    // reads as text.
    for (; start < line.size(); ++start) {
        if (line[start] == QLatin1Char(' '))
            out += noBreakSpace;
        else if (line[start] == QLatin1Char('\t'))
            out += QString(4, noBreakSpace);
        else
            break;
    }
    qsizetype end = line.size();
    while (end > start && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t')))
        --end;
    qsizetype digitsEnd = start;
    while (digitsEnd < end && asciiDigit(line[digitsEnd]))
        ++digitsEnd;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = line[i];
        bool escape = escapedAnywhere(c);
        // A list item, a setext underline or a thematic break begins with one of these.
        if (i == start && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('=')))
            escape = true;
        // "1." and "1)" begin an ordered list item.
        if (i == digitsEnd && i > start && (c == QLatin1Char('.') || c == QLatin1Char(')')))
            escape = true;
        // Bare web addresses become links in the common dialects: "http://", "www.".
        if (c == QLatin1Char(':') && line.sliced(i + 1, end - i - 1).startsWith(u"//"))
            escape = true;
        if (c == QLatin1Char('.') && i >= 3 &&
            line.sliced(i - 3, 3).compare(u"www", Qt::CaseInsensitive) == 0)
            escape = true;
        if (escape) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QStringList lines(const QString& text) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

} // namespace

QString markdownEscaped(const QString& plain) {
    QString out;
    bool inParagraph = false;
    for (const QString& line : lines(plain)) {
        if (blank(line)) {
            inParagraph = false;
            continue;
        }
        if (inParagraph)
            out += QStringLiteral("\\\n"); // a hard line break
        else if (!out.isEmpty())
            out += QStringLiteral("\n\n");
        out += escapedLine(line);
        inParagraph = true;
    }
    return out;
}

QString answersMarkdown(const QString& title, const QList<MarkdownAnswer>& answers) {
    QString out = QStringLiteral("# ") + escapedLine(title.simplified()) + QStringLiteral("\n");
    const QLocale c = QLocale::c();
    for (const MarkdownAnswer& a : answers) {
        QString question = a.question.simplified();
        if (question.isEmpty()) question = QStringLiteral("(no question)");
        out += QStringLiteral("\n## ") + escapedLine(question) + QStringLiteral("\n\n*Asked ") +
               c.toString(a.asked.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm")) +
               QStringLiteral("*\n");
        const QString text = markdownEscaped(a.text);
        if (!text.isEmpty()) out += QStringLiteral("\n") + text + QStringLiteral("\n");
    }
    return out;
}

QString writeTextFile(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
    return QString();
}

} // namespace vellmore::app
