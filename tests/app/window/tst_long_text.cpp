// Long unbreakable text (ids, hashes, URLs) in every wrapping label: it wraps inside the word
// and never widens a label, a tab or the window.
#include "base/application.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "widgets/wrap_label.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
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
