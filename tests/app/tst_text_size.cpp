// Reading aids: the text size keys, headings scaled from the system font and exposed as
// headings, and the names screen readers give the story text.
#include "shell/application.h"
#include "shell/tasks.h"
#include "shell/text_size.h"
#include "shell/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "widgets/heading.h"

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

QList<QLabel*> headings(QWidget* root) {
    QList<QLabel*> out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (headingScale(l) > 0) out << l;
    return out;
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

        QTest::keyClick(focused, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(textSizeFactor(*ui), 1.0);
        for (QWidget* w : areas)
            QCOMPARE(points(w), system);
        for (QLabel* h : headings(ui->tabs))
            QCOMPARE(points(h), system * headingScale(h));
    }

    // The title and section titles are sized from the system font and follow it.
    void headingsFollowTheSystemFont() {
        const QFont original = QApplication::font();
        const QList<QLabel*> all = headings(ui->tabs);
        QStringList names;
        for (QLabel* h : all)
            names << h->text();
        names.sort();
        QCOMPARE(names, QStringList({"Company", "Daily brief", "Live TV", "Server", "Vavavud",
                                     "Vellmore", "Vellmore"}));
        QFont bigger = original;
        bigger.setPointSizeF(original.pointSizeF() * 2);
        QApplication::setFont(bigger);
        for (QLabel* h : all)
            QTRY_COMPARE(points(h), bigger.pointSizeF() * headingScale(h));
        QApplication::setFont(original);
        for (QLabel* h : all)
            QTRY_COMPARE(points(h), original.pointSizeF() * headingScale(h));
    }

    // Headings are announced as headings; the story text areas have names while the story
    // labels are still read by their text.
    void screenReaderView() {
        for (QLabel* h : headings(ui->tabs)) {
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
