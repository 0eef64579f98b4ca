// The Vavavud's history on its own: Markdown that shows answers character for character, the
// time texts, the list model and its search, and the pane's keys.
#include "vavavud/answer_history.h"
#include "vavavud/answer_markdown.h"
#include "vavavud/history_pane.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

using namespace vellmore::app;

namespace {

// The lines a reader of `plain` sees: every kind of line break ends a line, leading tabs are
// four blanks, trailing blanks are gone, blank lines separate paragraphs only. (The reader's
// plain text has blanks for no-break spaces.)
QStringList visibleLines(QString plain) {
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    plain.replace(QChar(0x00A0), QLatin1Char(' '));
    QStringList out;
    for (QString line : plain.split(QLatin1Char('\n'))) {
        qsizetype lead = 0;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t'))
            ++lead;
        QString indent = line.left(lead);
        indent.replace(QLatin1Char('\t'), QStringLiteral("    "));
        line = indent + line.mid(lead);
        while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        if (!line.isEmpty()) out << line;
    }
    return out;
}

// What a Markdown reader makes of `markdown`: its lines, and every piece of markup it found
// (anything but plain paragraphs of unformatted text).
struct Rendered {
    QStringList lines;
    QStringList markup;
};

Rendered render(const QString& markdown) {
    QTextDocument doc;
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    Rendered r;
    for (const QString& line : doc.toPlainText().split(QLatin1Char('\n')))
        if (!line.isEmpty()) r.lines << line;
    if (!doc.rootFrame()->childFrames().isEmpty()) r.markup << QStringLiteral("table");
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const auto props = b.blockFormat().properties();
        for (auto it = props.begin(); it != props.end(); ++it)
            if (it.key() != QTextFormat::BlockTopMargin &&
                it.key() != QTextFormat::BlockBottomMargin)
                r.markup
                    << QStringLiteral("block 0x%1 in \"%2\"").arg(it.key(), 0, 16).arg(b.text());
        if (b.textList() != nullptr) r.markup << QStringLiteral("list: ") + b.text();
        for (auto f = b.begin(); !f.atEnd(); ++f)
            if (!f.fragment().charFormat().properties().isEmpty())
                r.markup << QStringLiteral("format on \"%1\"").arg(f.fragment().text());
    }
    return r;
}

QDateTime at(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

HistoryEntry entry(std::int64_t id, const QString& question, const QDateTime& asked,
                   const QString& text = QStringLiteral("An answer."),
                   AnswerOutcome end = AnswerOutcome::Finished) {
    return HistoryEntry{id, question, QStringLiteral("en"), asked, text, end};
}

QList<std::int64_t> idsShown(const QAbstractItemModel& m) {
    QList<std::int64_t> ids;
    for (int r = 0; r < m.rowCount(); ++r)
        ids << m.index(r, 0).data(HistoryModel::IdRole).toLongLong();
    return ids;
}

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

  private slots:
    void markdownShowsTextAsItIs_data() {
        QTest::addColumn<QString>("plain");
        auto row = [](const char* name, const char* text) {
            QTest::newRow(name) << QString::fromUtf8(text);
        };
        row("headings", "# Heading\n## two\n###### six #");
        row("quotes", "> quote\n>> nested\n a > b");
        row("lists", "- item\n+ item\n* item\n1. one\n2) two\n10. ten\n- [ ] task\n- [x] done");
        row("fences", "```\ncode\n```\n~~~ cpp\nx\n~~~");
        row("indentation", "    indented code\n\tTabbed\n  two\n        eight");
        row("emphasis", "**bold** __bold__ *it* _it_ ~~strike~~ `code` ``two`` $x$ $$y$$");
        row("links and HTML", "[link](http://x.com) ![img](a.png) <http://x.com> <b>html</b> "
                              "&amp; &#65; &copy");
        row("HTML blocks", "<!-- comment -->\n<div>block</div>\n<script>x()</script>");
        row("bare addresses", "see http://example.com/a_b, https://x.io and www.example.com or "
                              "WWW.EXAMPLE.COM and me@example.com");
        row("table", "| a | b |\n|---|---|\n| 1 | 2 |\na | b\n--|--");
        row("setext and rules", "Title\n===\nSub\n---\n***\n___\n- - -\n= = =");
        row("references", "[^1]: note\n[ref]: http://x.com\n[ref]\n[[wiki]]");
        row("backslashes", "trailing backslash \\\nnext \\*not\\* and \\\\ two");
        row("line breaks", "CRLF line\r\n# not heading\rLone CR\r- x\n\n\n\nfar below");
        row("an answer", "LHV grew its loan book 12% in Q3.\n\n1. Wire — Banks\n2. LHV — Q3 "
                         "report\n\nanswer cut off: stopped");
        row("non-ASCII", "Õ ü € 𝄞 — “quotes” «x» 1\u00a0000");
        row("inside words", "snake_case_name and 2*3*4 and a~b~c and x|y and C# and F#");
        row("trailing blanks", "two blanks make a break  \nnext\t\nlast   ");
    }

    // What a Markdown reader shows of an escaped text is the text itself, line for line, with no
    // formatting, link, list, quote, code or table.
    void markdownShowsTextAsItIs() {
        QFETCH(QString, plain);
        const QString markdown = markdownEscaped(plain);
        const Rendered r = render(markdown);
        QVERIFY2(r.markup.isEmpty(), qPrintable(r.markup.join(", ") + "\n" + markdown));
        QCOMPARE(r.lines, visibleLines(plain));
    }

    // The same for many random texts made of the characters Markdown gives a meaning to.
    void markdownShowsRandomTextAsItIs() {
        const QString alphabet = QStringLiteral("#>-+*=_`~|<>&[]()!\\$@:./1 \t\nawW0)");
        QRandomGenerator random(14);
        for (int i = 0; i < 3000; ++i) {
            QString plain;
            const int length = int(random.bounded(1, 30));
            for (int k = 0; k < length; ++k)
                plain += alphabet[int(random.bounded(qint64(alphabet.size())))];
            const Rendered r = render(markdownEscaped(plain));
            QVERIFY2(r.markup.isEmpty(),
                     qPrintable(QStringLiteral("%1 → %2").arg(plain, r.markup.join(", "))));
            QVERIFY2(r.lines == visibleLines(plain),
                     qPrintable(QStringLiteral("%1 → %2").arg(plain, r.lines.join("⏎"))));
        }
    }

    // A document of answers: the title, then each question as a heading with the time it was
    // asked below it and the answer after that; nothing from a question or an answer is markup.
    void answersDocument() {
        const QList<MarkdownAnswer> answers{
            {QStringLiteral("# How is *LHV* doing?\n<b>now</b>"), at(2024, 12, 16, 9, 12),
             QStringLiteral("Well.\n\n1. Wire — Banks")},
            {QStringLiteral("Tallinn [index]"), at(2023, 2, 1, 18, 5), QString()}};
        const QString md = answersMarkdown(QStringLiteral("Vavavud history"), answers);
        QTextDocument doc;
        doc.setMarkdown(md, QTextDocument::MarkdownDialectGitHub);
        QStringList headings, italic, rest;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.text().isEmpty()) continue;
            const int level = b.blockFormat().headingLevel();
            if (level > 0)
                headings << QString::number(level) + QLatin1Char(' ') + b.text();
            else if (b.begin().fragment().charFormat().fontItalic())
                italic << b.text();
            else
                rest << b.text();
        }
        QCOMPARE(headings, (QStringList{QStringLiteral("1 Vavavud history"),
                                        QStringLiteral("2 # How is *LHV* doing? <b>now</b>"),
                                        QStringLiteral("2 Tallinn [index]")}));
        QCOMPARE(italic, (QStringList{QStringLiteral("Asked 16 Dec 2024 09:12"),
                                      QStringLiteral("Asked 1 Feb 2023 18:05")}));
        QCOMPARE(rest, (QStringList{QStringLiteral("Well."), QStringLiteral("1. Wire — Banks")}));
    }

    void askedWhenShowsTheYearOnlyWhenOtherThanNow_data() {
        QTest::addColumn<QDateTime>("asked");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("this year")
            << at(2024, 12, 16, 9, 12) << at(2024, 12, 20, 10, 0) << QStringLiteral("16 Dec 09:12");
        QTest::newRow("one digit day")
            << at(2024, 2, 1, 18, 5) << at(2024, 12, 20, 10, 0) << QStringLiteral("1 Feb 18:05");
        QTest::newRow("last year") << at(2024, 12, 16, 9, 12) << at(2025, 1, 2, 8, 0)
                                   << QStringLiteral("16 Dec 2024 09:12");
    }

    void askedWhenShowsTheYearOnlyWhenOtherThanNow() {
        QFETCH(QDateTime, asked);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(askedWhen(asked, now), text);
        QCOMPARE(askedWhen(asked.toUTC(), now), text); // shown in local time
    }

    // Newest first whatever the order of arrival; search by question or answer, letter case
    // ignored; removal by id. The models keep their contracts throughout.
    void modelAndSearch() {
        HistoryModel model;
        HistoryFilter filter;
        filter.setSourceModel(&model);
        QAbstractItemModelTester modelTester(&model);
        QAbstractItemModelTester filterTester(&filter);
        model.setEntries({entry(1, QStringLiteral("LHV results"), at(2024, 12, 1, 9, 0),
                                QStringLiteral("Õnnelik pank grew.")),
                          entry(3, QStringLiteral("Tallinn index"), at(2024, 12, 3, 9, 0),
                                QStringLiteral("Banks led.")),
                          entry(2, QStringLiteral("Oil price"), at(2024, 12, 2, 9, 0),
                                QStringLiteral("Up on LHV news"))});
        QCOMPARE(idsShown(model), (QList<std::int64_t>{3, 2, 1}));
        model.add(entry(4, QStringLiteral("Newest"), at(2024, 12, 4, 9, 0)));
        model.add(entry(5, QStringLiteral("Older"), at(2024, 11, 30, 9, 0)));
        QCOMPARE(idsShown(model), (QList<std::int64_t>{4, 3, 2, 1, 5}));

        filter.setSearch(QStringLiteral("lhv"));
        QCOMPARE(idsShown(filter), (QList<std::int64_t>{2, 1})); // answer text, question
        filter.setSearch(QStringLiteral("  õNNELIK "));
        QCOMPARE(idsShown(filter), (QList<std::int64_t>{1}));
        model.add(entry(6, QStringLiteral("Õnnelik again"), at(2024, 12, 5, 9, 0)));
        QCOMPARE(idsShown(filter), (QList<std::int64_t>{6, 1}));
        filter.setSearch(QStringLiteral("nothing like it"));
        QCOMPARE(filter.rowCount(), 0);
        filter.setSearch(QStringLiteral(" "));
        QCOMPARE(filter.rowCount(), 6);

        QVERIFY(model.remove(3));
        QVERIFY(!model.remove(3));
        QCOMPARE(idsShown(filter), (QList<std::int64_t>{6, 4, 2, 1, 5}));
    }

    // A row shows the question on one line and when it was asked (and how it ended) below it;
    // screen readers hear the same in one sentence. Text that looks like markup stays text.
    void rowTexts() {
        HistoryModel model;
        const QDateTime asked = at(QDate::currentDate().year(), 12, 16, 9, 12);
        model.setEntries({entry(1, QStringLiteral("<b>LHV</b>\nresults?"), asked, QString(),
                                AnswerOutcome::Stopped),
                          entry(2, QStringLiteral("Oil"), asked.addSecs(-60))});
        QCOMPARE(model.index(0).data().toString(),
                 QStringLiteral("<b>LHV</b> results?\n16 Dec 09:12 · stopped"));
        QCOMPARE(model.index(0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("<b>LHV</b> results?, asked 16 Dec 09:12, stopped"));
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Oil\n16 Dec 09:11"));
        QVERIFY(!model.index(0).data(Qt::ToolTipRole).isValid());
    }

    // Keys in the pane: typing searches, Down goes from the search to the answers found, Enter
    // chooses the current answer and Delete asks to delete it.
    void paneKeys() {
        HistoryPane pane;
        pane.resize(320, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.model()->setEntries({entry(1, QStringLiteral("LHV results"), at(2024, 12, 1, 9, 0)),
                                  entry(2, QStringLiteral("Oil price"), at(2024, 12, 2, 9, 0)),
                                  entry(3, QStringLiteral("LHV outlook"), at(2024, 12, 3, 9, 0))});
        QSignalSpy chosen(&pane, &HistoryPane::chosen);
        QSignalSpy removed(&pane, &HistoryPane::removed);
        QSignalSpy deleted(&pane, &HistoryPane::deleteConfirmed);

        pane.search()->setFocus();
        QTest::keyClicks(pane.search(), QStringLiteral("lhv"));
        QCOMPARE(pane.list()->model()->rowCount(), 2);
        QTest::keyClick(pane.search(), Qt::Key_Down);
        QVERIFY(pane.list()->hasFocus());
        QCOMPARE(pane.current()->id, 3);
        QTest::keyClick(pane.list(), Qt::Key_Down);
        QCOMPARE(pane.current()->id, 1);
        QTest::keyClick(pane.list(), Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].value<HistoryEntry>().id, 1);
        QTest::keyClick(pane.list(), Qt::Key_Delete);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][0].value<HistoryEntry>().id, 1);
        QCOMPARE(pane.list()->model()->rowCount(), 1);
        QVERIFY(pane.undoButton()->isVisible());
        QCOMPARE(deleted.size(), 0); // not until the undo has gone
        pane.confirmDeletion();
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted[0][0].value<std::int64_t>(), 1);
        QVERIFY(!pane.undoButton()->isVisible());

        // A click chooses too.
        const QRect row = pane.list()->visualRect(pane.list()->model()->index(0, 0));
        QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[1][0].value<HistoryEntry>().id, 3);
    }

    // The pane says when there is nothing to list, and why.
    void emptyNotes() {
        HistoryPane pane;
        pane.show();
        auto note = [&pane] {
            for (auto* l : pane.findChildren<QLabel*>())
                if (l->isVisible()) return l->text();
            return QString();
        };
        QCOMPARE(note(), QStringLiteral("No saved answers yet."));
        pane.model()->add(entry(1, QStringLiteral("LHV"), at(2024, 12, 1, 9, 0)));
        QCOMPARE(note(), QString());
        pane.search()->setText(QStringLiteral("oil"));
        QCOMPARE(note(), QStringLiteral("No answer matches the search."));
        pane.search()->clear();
        QCOMPARE(note(), QString());
    }
};

Q_DECLARE_METATYPE(vellmore::app::HistoryEntry)

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
