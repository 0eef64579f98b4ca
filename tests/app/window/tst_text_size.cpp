// Reading aids: the text size keys, headings scaled from the system font and exposed as
// headings, and the names screen readers give the story text.
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "widgets/heading.h"
#include "window/text_size.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

using namespace vellmore;
using namespace vellmore::app;

namespace {

qreal points(const QWidget* w) {
    return w->font().pointSizeF();
}

// The section titles, scaled with the text around them.
QList<QLabel*> headings(QWidget* root) {
    QList<QLabel*> out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (headingScale(l) > 0) out << l;
    return out;
}

// The product titles, one per header.
QList<QLabel*> titles(QWidget* root) {
    QList<QLabel*> out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Vellmore")) out << l;
    return out;
}

// The product title is 26 pixels whatever the text size and the application font.
void checkTitles(QWidget* root) {
    const QList<QLabel*> all = titles(root);
    QCOMPARE(all.size(), 2);
    for (QLabel* t : all) {
        QCOMPARE(t->font().pixelSize(), 26);
        QCOMPARE(QFontInfo(t->font()).pixelSize(), 26);
        QVERIFY(t->font().bold());
    }
}

// The height in pixels the text of `w` is drawn with.
int textPixels(const QWidget* w) {
    return QFontInfo(w->font()).pixelSize();
}

} // namespace

class TextSizeTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        serve(QStringLiteral("test.vellmore.textsize"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        buildWindow();
        QVERIFY(window->showAt(1100, 740));
        QApplication::setActiveWindow(&window->widget);
        QVERIFY(QTest::qWaitForWindowActive(&window->widget));
        ui->wideList->setFocus();
    }

    void cleanup() {
        window.reset();
        server.reset();
    }

    // Each key changes the story text, the answer and the other tabs together, and nothing in
    // the Wire header; headings keep their proportion; Ctrl+0 returns to the system font.
    void keysScaleTheReadingAreas_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("larger");
        QTest::addColumn<bool>("keypad");
        QTest::newRow("Ctrl+Plus") << int(Qt::Key_Plus) << 1 << true << false;
        QTest::newRow("Ctrl+keypad Plus") << int(Qt::Key_Plus) << 1 << true << true;
        QTest::newRow("Ctrl+= twice") << int(Qt::Key_Equal) << 2 << true << false;
        QTest::newRow("Ctrl+Minus") << int(Qt::Key_Minus) << 1 << false << false;
        QTest::newRow("Ctrl+keypad Minus") << int(Qt::Key_Minus) << 1 << false << true;
    }

    void keysScaleTheReadingAreas() {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(bool, larger);
        QFETCH(bool, keypad);
        const Qt::KeyboardModifiers modifiers =
            keypad ? Qt::ControlModifier | Qt::KeypadModifier : Qt::ControlModifier;
        const qreal system = QApplication::font().pointSizeF();
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(focused, Qt::Key(key), modifiers);

        const double factor = textSizeFactor(*ui);
        QVERIFY(larger ? factor > 1 : factor < 1);
        const QList<QWidget*> areas = {ui->detail[0],       ui->wideDetail(),
                                       ui->researchLog,     ui->tabs->widget(1),
                                       ui->tabs->widget(2), ui->tabs->widget(3)};
        for (QWidget* w : areas)
            QCOMPARE(points(w), system * factor);
        // Labels inside a tab follow it.
        QCOMPARE(points(ui->tabs->widget(1)->findChildren<QLabel*>().constLast()), system * factor);
        QCOMPARE(points(ui->status[1]), system);
        for (QLabel* h : headings(ui->tabs)) {
            const bool inTab = ui->tabs->widget(1)->isAncestorOf(h) ||
                               ui->tabs->widget(2)->isAncestorOf(h) ||
                               ui->tabs->widget(3)->isAncestorOf(h);
            QCOMPARE(points(h), system * headingScale(h) * (inTab ? factor : 1.0));
            QVERIFY(h->font().bold());
        }
        checkTitles(ui->tabs);

        QTest::keyClick(focused, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(textSizeFactor(*ui), 1.0);
        for (QWidget* w : areas)
            QCOMPARE(points(w), system);
        for (QLabel* h : headings(ui->tabs))
            QCOMPARE(points(h), system * headingScale(h));
    }

    // The section titles are sized from the system font and follow it; the product title keeps
    // its 26 pixels.
    void headingsFollowTheSystemFont() {
        const QFont original = QApplication::font();
        const QList<QLabel*> all = headings(ui->tabs);
        QStringList names;
        for (QLabel* h : all)
            names << h->text();
        names.sort();
        QCOMPARE(names, QStringList({"Company", "Daily brief", "Live TV", "Server", "Vavavud"}));
        checkTitles(ui->tabs);
        QFont bigger = original;
        bigger.setPointSizeF(original.pointSizeF() * 2);
        QApplication::setFont(bigger);
        for (QLabel* h : all)
            QTRY_COMPARE(points(h), bigger.pointSizeF() * headingScale(h));
        checkTitles(ui->tabs);
        QApplication::setFont(original);
        for (QLabel* h : all)
            QTRY_COMPARE(points(h), original.pointSizeF() * headingScale(h));
        checkTitles(ui->tabs);
    }

    // However often Ctrl+Minus is pressed, the reading text stays at least 8 pixels high, and
    // the next Ctrl+Plus makes it larger at once.
    void smallestTextIsReadable() {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        const QList<QWidget*> areas = {ui->wideDetail(), ui->researchLog, ui->tabs->widget(1)};
        int previous = textPixels(ui->wideDetail());
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(focused, Qt::Key_Minus, Qt::ControlModifier);
            for (QWidget* w : areas) {
                QVERIFY2(textPixels(w) >= 8, qPrintable(QString::number(textPixels(w))));
                QVERIFY(textPixels(w) <= previous);
            }
            previous = textPixels(ui->wideDetail());
        }
        QVERIFY(textSizeFactor(*ui) < 1);
        QTest::keyClick(focused, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(textPixels(ui->wideDetail()) > previous);
    }

    // Headings are announced as headings; the story text areas have names while the story
    // labels are still read by their text.
    void screenReaderView() {
        for (QLabel* h : headings(ui->tabs) + titles(ui->tabs)) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h);
            QVERIFY(a != nullptr);
            QCOMPARE(a->role(), QAccessible::Heading);
            QCOMPARE(a->text(QAccessible::Name), h->text());
        }
        for (int i = 0; i < 2; ++i) {
            QWidget* label = ui->detail[i];
            auto* area = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
            QVERIFY(area != nullptr);
            QCOMPARE(QAccessible::queryAccessibleInterface(area)->text(QAccessible::Name),
                     QStringLiteral("Story text"));
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
            QCOMPARE(a->role(), QAccessible::StaticText);
            QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Select a release."));
        }
    }
};

QTEST_MAIN(TextSizeTest)
#include "tst_text_size.moc"
