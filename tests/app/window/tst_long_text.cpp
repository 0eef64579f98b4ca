// Long unbreakable text (ids, hashes, URLs) in every wrapping label: it wraps inside the word
// and never widens a label, a tab or the window.
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "widgets/shown_text.h"
#include "widgets/wrap_label.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;

namespace {

// `n` hexadecimal digits without a break opportunity.
std::string hexToken(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "0123456789abcdef"[(i * 7 + 3) % 16];
    return s;
}

// Rows of `image` that hold any pixel darker than the background, as [first, last].
std::pair<int, int> inkRows(const QImage& image) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The widest line of a label's layout, and how many characters it lays out.
qreal widestLine(const QTextLayout& layout) {
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return widest;
}

// The room a label's lines have: its width less its margins, at most a readable line.
qreal lineRoom(const WrapLabel& label) {
    qreal room = label.contentsRect().width() - 2 * label.margin();
    if (label.readableLineLength()) room = std::min(room, readableLineWidth(label.font()));
    return room;
}

QImage rendered(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    w.render(&image);
    return image;
}

} // namespace

class LongTextTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    // The story, the tape, the answer, Live TV and the quote all carry one unbreakable token;
    // visiting every tab leaves the window (and the wide split) as it was.
    void longTokensNeverWidenTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tokenLength");
        QTest::newRow("64 hex digits at 390") << 390 << 64;
        QTest::newRow("400 characters at 1100") << 1100 << 400;
    }

    void longTokensNeverWidenTheWindow() {
        QFETCH(int, width);
        QFETCH(int, tokenLength);
        const std::string token = hexToken(tokenLength);
        test::TestServer server;
        server.on("GET", "/api/home-feed",
                  test::TestServer::json(R"({"items":[{"id":7,"Label":"Markets","Title":")" +
                                         token + R"(","Summary":"Id )" + token +
                                         R"(.","when":"09:05"}]})"));
        server.on("GET", "/api/news/7",
                  test::TestServer::json(R"({"id":7,"Title":"t","Body":")" + token + R"("})"));
        server.on("GET", "/api/tv", test::TestServer::json(R"({"now":")" + token + R"("})"));
        server.on("POST", "/api/chat",
                  server.stream({{0ms, "data: {\"token\":\"Id " + token + "\"}\n\n"}}));
        server.on("GET", "/api/company/X",
                  test::TestServer::json(R"({"symbol":"X","name":")" + token + R"("})"));
        Preferences prefs(QStringLiteral("test.vellmore.longtext"));
        prefs.write(baseUrlKey, QString::fromStdString(server.url()));
        testing::TestWindow window(prefs);
        vellmoreUI* ui = window.ui.get();
        QVERIFY(window.showAt(width, 740));
        auto* split = ui->wire->findChild<QSplitter*>();
        QVERIFY(split != nullptr);
        const QList<int> splitSizes = split->sizes();

        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(1));
        QVERIFY(ui->tape[0]->text().contains(QString::fromStdString(token)));
        open(*ui, true, ui->rows[0]);
        QTRY_COMPARE(ui->detail[0]->text().right(tokenLength), QString::fromStdString(token));

        // The answer wraps inside its view.
        showCopilot(*ui, true);
        askResearch(*ui, QStringLiteral("id?"));
        QTRY_VERIFY(ui->researchLog->text().contains(QString::fromStdString(token)));
        QTest::qWait(50);
        QVERIFY(ui->researchLog->width() <= ui->researchLog->parentWidget()->width());
        QCOMPARE(window.widget.width(), width);
        showCopilot(*ui, false);

        QWidget* tv = ui->tabs->widget(1);
        QWidget* company = ui->tabs->widget(2);
        company->findChild<QLineEdit*>()->setText(QStringLiteral("X"));
        buttonNamed(company, QStringLiteral("Load"))->click();
        const QString tokenText = QString::fromStdString(token);
        auto shows = [&tokenText](QWidget* tab) {
            for (QLabel* l : tab->findChildren<QLabel*>())
                if (l->text().contains(tokenText)) return true;
            return false;
        };
        QTRY_VERIFY(shows(tv));
        QTRY_VERIFY(shows(company));

        for (int tab = 0; tab < ui->tabs->count(); ++tab) {
            ui->tabs->setCurrentIndex(tab);
            QTest::qWait(50);
            QCOMPARE(window.widget.width(), width);
            QVERIFY(window.widget.minimumSizeHint().width() <= width);
        }
        if (width >= 720) QCOMPARE(split->sizes(), splitSizes);
    }

    // A story whose title is one word of a megabyte, and whose body holds a word of 300 kB,
    // opens from the keyboard at 390 px: both story texts lay out what a screen shows, every
    // line inside the label, and the window stays as wide as it was.
    void storyOfAMegabyteWordOpens() {
        const std::string title = hexToken(1 << 20);
        const std::string blob = hexToken(300000);
        test::TestServer server;
        server.on("GET", "/api/home-feed",
                  test::TestServer::json(R"({"items":[{"id":7,"Label":"Markets","Title":")" +
                                         title + R"(","Summary":"Short.","when":"09:05"}]})"));
        server.on("GET", "/api/news/7",
                  test::TestServer::json(R"({"id":7,"Title":")" + title +
                                         R"(","Body":"The filing reads )" + blob +
                                         R"( and the story goes on."})"));
        Preferences prefs(QStringLiteral("test.vellmore.longtext"));
        prefs.write(baseUrlKey, QString::fromStdString(server.url()));
        testing::TestWindow window(prefs);
        vellmoreUI* ui = window.ui.get();
        QVERIFY(window.showAt(390, 844));
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(1));

        ui->narrowList->setFocus();
        ui->narrowList->setCurrentIndex(ui->narrowList->model()->index(0, 0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(ui->detail[0]->text().endsWith(QStringLiteral("goes on.")));
        QTRY_VERIFY(ui->detail[0]->isVisible());
        QTest::qWait(50);
        for (QLabel* shown : {ui->detail[0], ui->detail[1]}) {
            auto* label = qobject_cast<WrapLabel*>(shown);
            QVERIFY(label != nullptr);
            QVERIFY(label->text().contains(QString::fromStdString(title)));
            const QTextLayout& laid = label->laidOut();
            QVERIFY2(laid.text().size() < 10 * longestShownWord,
                     qPrintable(QString::number(laid.text().size())));
            QVERIFY(laid.text().endsWith(QStringLiteral("and the story goes on.")));
            QVERIFY(widestLine(laid) <= lineRoom(*label) + 0.5);
        }
        QCOMPARE(window.widget.width(), 390);
    }

    // What a label lays out maps back to its own text: break opportunities and a cut-off tail
    // never change what is selected or copied.
    void shownTextMapsBackToTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        const QString token = QString::fromStdString(hexToken(300));
        QTest::newRow("ordinary words") << QStringLiteral("Short words\nand a line break") << false;
        QTest::newRow("a 300-character word between words")
            << QStringLiteral("Id ") + token + QStringLiteral(" ends\nhere") << false;
        QTest::newRow("a word of surrogate pairs")
            << QString::fromUtf8("\xF0\x9F\x93\x88").repeated(200) + QStringLiteral(" up") << false;
        QTest::newRow("a word longer than a screen")
            << QStringLiteral("a ") + QString::fromStdString(hexToken(50000)) +
                   QStringLiteral("\nnext line")
            << true;
        QTest::newRow("one letter under many marks")
            << QStringLiteral("a") + QString(QChar(0x0301)).repeated(100000) << true;
    }

    void shownTextMapsBackToTheText() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        const ShownText shown(text);
        QString plain = shown.text();
        plain.remove(QChar(0x200B));
        plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
        if (!cut) {
            QCOMPARE(plain, text);
        } else {
            QVERIFY(shown.text().contains(QChar(0x2026)));
            QVERIFY(shown.text().size() < 5 * longestShownWord);
        }
        // Whatever stays after a cut-off word (its blank, the next line) is laid out.
        const QString tail = text.mid(text.lastIndexOf(QLatin1Char(' ')) + 1);
        if (tail.size() < 20) QVERIFY(plain.endsWith(tail));
        // Both ends, and every position that is shown, come back to where they were.
        QCOMPARE(shown.toOriginal(0), 0);
        QCOMPARE(shown.toOriginal(int(shown.text().size())), int(text.size()));
        QCOMPARE(shown.toShown(int(text.size())), int(shown.text().size()));
        for (int p = 0; p <= int(text.size()); p += std::max(1, int(text.size()) / 5000)) {
            const int there = shown.toShown(p);
            QVERIFY(there >= 0 && there <= int(shown.text().size()));
            if (!cut || p < 200) QCOMPARE(shown.toOriginal(there), p);
        }
    }

    // A word of a megabyte (a title of one unbroken word, a blob in a body) lays out no more
    // than a screen can show, every line inside the label, while the label keeps the whole text
    // for copying and screen readers.
    void hugeWordsLayOutOnlyWhatIsShown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        const QString mega = QString::fromStdString(hexToken(1 << 20));
        QTest::newRow("a 1 MB title of one word") << mega << QString();
        QTest::newRow("a 300 kB word in a body")
            << QStringLiteral("Markets\n\nTitle\n09:05\n\nThe filing reads ") +
                   QString::fromStdString(hexToken(300000)) +
                   QStringLiteral(" and then the story goes on.")
            << QStringLiteral("and then the story goes on.");
        QTest::newRow("a megabyte of marks on one letter")
            << QStringLiteral("a") + QString(QChar(0x0301)).repeated(1 << 20) << QString();
    }

    void hugeWordsLayOutOnlyWhatIsShown() {
        QFETCH(QString, text);
        QFETCH(QString, after);
        WrapLabel label(text);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setReadableLineLength(true);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QVERIFY(label.sizeHint().width() <= int(readableLineWidth(label.font())) + 1);
        label.resize(390, label.heightForWidth(390));
        const QTextLayout& laid = label.laidOut();
        QVERIFY2(laid.text().size() < 5 * longestShownWord,
                 qPrintable(QString::number(laid.text().size())));
        QVERIFY2(widestLine(laid) <= lineRoom(label) + 0.5,
                 qPrintable(QStringLiteral("%1 > %2").arg(widestLine(laid)).arg(lineRoom(label))));
        if (!after.isEmpty()) QVERIFY(laid.text().endsWith(after));
        QVERIFY(label.heightForWidth(390) < 20000);
        // Painting draws the shown lines; the whole text is still the label's.
        QVERIFY(!rendered(label).isNull());
        QCOMPARE(label.text(), text);
        label.selectAllText();
        QCOMPARE(label.selectedPlainText(), text);
    }

    // Neither the minimum nor the hinted width follows the text; the height does.
    void sizesDoNotGrowWithText() {
        WrapLabel shortText(QStringLiteral("Now"));
        const QSize minimum = shortText.minimumSizeHint();
        const QString texts[] = {
            QString::fromStdString(hexToken(400)),
            QStringLiteral("A long sentence of ordinary words that goes on. ").repeated(60),
        };
        for (const QString& text : texts) {
            WrapLabel label(text);
            QCOMPARE(label.minimumSizeHint(), minimum);
            QVERIFY(label.sizeHint().width() <= int(readableLineWidth(label.font())) + 1);
            QVERIFY(label.heightForWidth(200) > 5 * label.fontMetrics().height());
            QVERIFY(label.heightForWidth(400) < label.heightForWidth(200));
            QCOMPARE(label.textFormat(), Qt::PlainText);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&label);
            QVERIFY(a != nullptr);
            QCOMPARE(a->text(QAccessible::Name), text);
        }
    }

    // The token is drawn on several lines filling the width, not cut off on one line.
    void longTokenIsDrawnWrapped() {
        WrapLabel label(QString::fromStdString(hexToken(64)));
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.resize(200, label.heightForWidth(200));
        const QImage image = rendered(label);
        const auto [first, last] = inkRows(image);
        QVERIFY(first >= 0);
        QVERIFY(last - first > 2 * label.fontMetrics().height());
        QCOMPARE(label.height(), label.heightForWidth(200));
    }

    // Story text keeps a readable line length however wide the label is.
    void readableLineLength() {
        WrapLabel label(QStringLiteral("words and more words ").repeated(40));
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setReadableLineLength(true);
        label.resize(2000, 400);
        QImage image = rendered(label);
        int right = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() - 1; x > right; --x)
                if (qGray(image.pixel(x, y)) < 128) right = x;
        const qreal limit = readableLineWidth(label.font());
        QVERIFY2(right <= limit && right > limit * 0.8, qPrintable(QString::number(right)));
        QCOMPARE(label.heightForWidth(2000), label.heightForWidth(int(limit) + 1));
    }

    // Selectable labels select by dragging and by double-click, and copy with the Copy key.
    void selectAndCopy() {
        WrapLabel label(QStringLiteral("alpha beta gamma"));
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.resize(300, 40);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const int y = label.fontMetrics().height() / 2;
        const int betaX = label.fontMetrics().horizontalAdvance(QStringLiteral("alpha b"));
        QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(betaX, y));
        QCOMPARE(label.selectedPlainText(), QStringLiteral("beta"));

        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(1, y));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(299, y));
        QCOMPARE(label.selectedPlainText(), QStringLiteral("alpha beta gamma"));
        QGuiApplication::clipboard()->clear();
        label.setFocus();
        QTest::keySequence(&label, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta gamma"));

        // A new text drops the selection.
        label.setText(QStringLiteral("other"));
        label.repaint();
        QCOMPARE(label.selectedPlainText(), QString());
    }
};

QTEST_MAIN(LongTextTest)
#include "tst_long_text.moc"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "wire/feed_load.h"
#include "wire/story_view.h"
