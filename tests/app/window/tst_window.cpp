// The main window: its widget tree, the adaptive Wire arrangements, the assistant overlay, the
// theme, and the first requests it makes.
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "theme/theme.h"
#include "ui_fixture.h"
#include "widgets/adaptive_layout.h"
#include "widgets/heading.h"
#include "wire/story_list.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;

namespace {

// Two stories in a fixed order. firstRequestsAreFeedAndTV() counts two rows and expects the
// Markets story at row 0 and on the tape, so adding or reordering items changes its expected
// texts.
const char* const feedJson = R"({"items":[
  {"id":7,"Label":"Markets","Title":"Tallinn index rises","Summary":"Banks lead.","when":"09:05"},
  {"id":8,"Label":"Policy","Title":"Rates on hold","Summary":"No change.","when":"09:10"}]})";

// The window, with a way to set the Wire tab's width exactly.
struct Window : testing::TestWindow {
    using TestWindow::TestWindow;

    // Hides the base version, which returns a bool, and checks that result here. A failed QVERIFY
    // returns from this helper only, so the calling test carries on with the failure recorded.
    void showAt(int width, int height) { QVERIFY(TestWindow::showAt(width, height)); }

    // Resizes the window so that the Wire tab's container is exactly `width` wide.
    void setWireWidth(int width) {
        // The container is not necessarily as wide as the window, so the window is corrected by
        // the difference. With a window of 1100 and a container of 1096, asking for 720 gives 1100
        // + 720 - 1096 = 724. Events are processed so that the layout settles before the width is
        // read again, and three attempts are the limit.
        for (int i = 0; i < 3 && ui->wire->width() != width; ++i) {
            widget.resize(widget.width() + width - ui->wire->width(), widget.height());
            QCoreApplication::processEvents();
        }
        // Reports a width the loop could not reach, for example one below the window's minimum.
        QCOMPARE(ui->wire->width(), width);
    }
};

// Keeps the order of the labels, so that several texts can be compared with a literal list in one
// QCOMPARE.
QStringList texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (auto* l : labels)
        out << l->text();
    return out;
}

} // namespace

// Each test that needs a window builds its own as a local variable, over a server and preferences
// made afresh in init(). The window is therefore gone before cleanup() runs, while the server and
// the preferences it was built on still exist.
class WindowTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<Preferences> prefs;

  private slots:
    // When this fails QtTest skips all the test functions, so none of them runs without valid
    // temporary settings.
    void initTestCase() { QVERIFY(settings.isValid()); }

    // The routes are registered before a test can call reload(), so the first request already
    // finds its answer. Tests that need other behaviour register the same route again.
    void init() {
        server = std::make_unique<test::TestServer>();
        server->on("GET", "/api/home-feed", test::TestServer::json(feedJson));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live","next":""})"));
        prefs = std::make_unique<Preferences>(QStringLiteral("test.vellmore.window"));
        // The two extra slashes are deliberate: treeAndInitialTexts() expects the address without
        // them, both in the status lines and in the settings field.
        prefs->write(baseUrlKey, QString::fromStdString(server->url() + "//"));
    }

    // QtTest calls this after a failed test too. The tasks end first because a request still
    // running may be talking to the server that the next line destroys.
    void cleanup() {
        stopAllTasks();
        server.reset();
    }

    // The window is neither shown nor asked to reload, so these are the texts it is built with,
    // before any answer from the server.
    void treeAndInitialTexts() {
        Window w(*prefs);
        auto& ui = *w.ui;
        QCOMPARE(ui.tabs->tabPosition(), QTabWidget::South);
        QStringList tabTitles;
        for (int i = 0; i < ui.tabs->count(); ++i)
            tabTitles << ui.tabs->tabText(i);
        // The parentheses around the list are needed: the preprocessor would otherwise take the
        // commas between the braces as separators of macro arguments.
        QCOMPARE(tabTitles, (QStringList{"Wire", "Live TV", "Company", "Settings"}));
        QCOMPARE(ui.tabs->currentIndex(), 0);

        // The stored URL is shown cleaned of its trailing slashes.
        const QString loading = QStringLiteral("Loading ") + QString::fromStdString(server->url());
        QCOMPARE(texts({ui.status[0], ui.status[1]}), (QStringList{loading, loading}));
        QCOMPARE(ui.tape[0]->text(), QStringLiteral("Headlines load with the wire."));
        QCOMPARE(ui.tape[1]->text(), ui.tape[0]->text());
        QCOMPARE(ui.detail[0]->text(), QStringLiteral("Select a release."));
        QCOMPARE(ui.wideDetail()->text(), QStringLiteral("Select a release."));
        QCOMPARE(texts({ui.voteNotes[0], ui.voteNotes[1]}), (QStringList{"", ""}));
        QCOMPARE(ui.market, std::string("global"));
        QCOMPARE(ui.lang, std::string("en"));
        // The default format of a QLabel guesses whether its text is markup. Plain text makes
        // every label show what the server sends literally, tags included.
        for (QLabel* l : ui.tabs->findChildren<QLabel*>())
            QCOMPARE(l->textFormat(), Qt::PlainText);

        // isHidden() reports an explicit hide. isVisible() would prove nothing here, since it is
        // false for every child of a window that has not been shown.
        QVERIFY(ui.copilot->isHidden());
        QVERIFY(ui.story->isHidden());
        QCOMPARE(ui.researchLog->text(), QStringLiteral("Ask about a company or a market."));
        QCOMPARE(ui.researchEntry->placeholderText(), QStringLiteral("LHV Group"));
        QCOMPARE(ui.base->text(), QString::fromStdString(server->url()));

        // Two titles, one per header, bold, 26 pixels, in the fixed green, announced as headings.
        const auto titles = ui.tabs->findChildren<QLabel*>();
        int found = 0;
        for (QLabel* l : titles) {
            if (l->text() != QStringLiteral("Vellmore")) continue;
            ++found;
            QVERIFY(l->font().bold());
            QVERIFY(!l->font().italic());
            QCOMPARE(l->font().pixelSize(), 26);
            // font() holds the size asked for, QFontInfo the size of the font really chosen, so
            // both are compared.
            QCOMPARE(QFontInfo(l->font()).pixelSize(), 26);
            QCOMPARE(QAccessible::queryAccessibleInterface(l)->role(), QAccessible::Heading);
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0x1E, 0x3A, 0x2F));
            QVERIFY(!l->wordWrap());
        }
        QCOMPARE(found, 2);

        // Each header has its own selector pair, preselected, with the placeholder.
        const auto boxes = ui.tabs->findChildren<QComboBox*>();
        // Two headers with two selectors each make four boxes.
        QCOMPARE(boxes.size(), 4);
        for (QComboBox* b : boxes) {
            QCOMPARE(b->placeholderText(), QStringLiteral("(Select one)"));
            QVERIFY(b->currentText() == QStringLiteral("global") ||
                    b->currentText() == QStringLiteral("en"));
        }
        // findChildren() follows the order of the child objects, so indexes 0 and 1 depend on the
        // order in which the first header creates its selectors.
        QCOMPARE(boxes[0]->count(), 8);
        QCOMPARE(boxes[1]->count(), 6);
    }

    void wireArrangementFollowsWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The limit itself counts as wide: 720 shows the splitter, 719 the narrow pages. The width
        // meant is that of the Wire container, not of the window.
        QTest::newRow("threshold") << 720 << true;
        QTest::newRow("one below") << 719 << false;
        QTest::newRow("phone") << 390 << false;
        QTest::newRow("desktop") << 1100 << true;
    }

    void wireArrangementFollowsWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Window w(*prefs);
        w.showAt(1100, 740);
        w.setWireWidth(width);
        auto& ui = *w.ui;
        // Climbs from the list to the nearest splitter, which is the root of the wide arrangement.
        // The loop has no other end, so the wide list must stay inside a splitter.
        QWidget* wideArrangement = ui.wideList->parentWidget();
        while (qobject_cast<QSplitter*>(wideArrangement) == nullptr)
            wideArrangement = wideArrangement->parentWidget();
        QWidget* shown = wide ? wideArrangement : ui.wireNarrow;
        QWidget* hidden = wide ? ui.wireNarrow : wideArrangement;
        QVERIFY(shown->isVisible());
        // The arrangement in use fills the container from its top left corner, while the other is
        // both hidden and shrunk to nothing. At 390 the narrow pages are 390 wide and the splitter
        // is 0 by 0.
        QCOMPARE(shown->geometry(), QRect(QPoint(0, 0), ui.wire->size()));
        QVERIFY(hidden->isHidden());
        QCOMPARE(hidden->size(), QSize(0, 0));
    }

    void arrangementSwitchKeepsStateAndSplitStartsAt46() {
        Window w(*prefs);
        w.showAt(1100, 740);
        auto& ui = *w.ui;
        auto* split = qobject_cast<QSplitter*>(ui.wideList->parentWidget()->parentWidget());
        QVERIFY(split != nullptr);
        const QList<int> sizes = split->sizes();
        // sizes() leaves out the splitter's handle, so the share is taken of the two panes alone.
        // Panes of 505 and 593 give 505 / 1098, about 0.46; the tolerance of 0.01 absorbs rounding
        // to whole pixels.
        const double share = double(sizes[0]) / double(sizes[0] + sizes[1]);
        QVERIFY2(std::abs(share - 0.46) < 0.01, qPrintable(QString::number(share)));

        ui.voteNotes.setText(QStringLiteral("Up 1 · Neutral 0 · Down 0"));
        // 500 lies below the limit of 720 and 900 above it, so the window goes to the narrow
        // arrangement and back. The note set before must still be in its label afterwards.
        w.setWireWidth(500);
        w.setWireWidth(900);
        QVERIFY(split->isVisible());
        QCOMPARE(split->size(), ui.wire->size());
        QCOMPARE(ui.voteNotes[1]->text(), QStringLiteral("Up 1 · Neutral 0 · Down 0"));
    }

    void adaptiveLayoutMinimum() {
        QWidget container;
        auto* layout = new AdaptiveLayout(&container);
        layout->addWidget(new QLabel(QStringLiteral("wide")));
        layout->addWidget(new QLabel(QStringLiteral("narrow")));
        // The minimum is the layout's own and does not come from the two short labels, which need
        // far less room.
        QCOMPARE(layout->minimumSize(), QSize(320, 480));
        container.resize(100, 100);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        // A layout set on a top-level widget enforces its minimum, so the 100 by 100 asked for
        // grows. The checks allow more than the minimum because the window system may give a
        // larger window.
        QVERIFY(container.width() >= 320);
        QVERIFY(container.height() >= 480);
    }

    void overlayTogglesAndSurvivesTabSwitch() {
        Window w(*prefs);
        w.showAt(1100, 740);
        auto& ui = *w.ui;
        QPushButton* assistant =
            buttonNamed(ui.wideList->parentWidget(), QStringLiteral("Vavavud"));
        QVERIFY(assistant != nullptr);

        assistant->click();
        QVERIFY(ui.copilot->isVisible());
        QCOMPARE(ui.copilot->geometry(), ui.wire->geometry()); // covers the wire views

        // Leaving the tab makes the overlay invisible without hiding it explicitly, so it must
        // reappear on return with no further call.
        ui.tabs->setCurrentIndex(2);
        ui.tabs->setCurrentIndex(0);
        QVERIFY(ui.copilot->isVisible());

        showCopilot(ui, true); // already shown: stays shown
        QVERIFY(ui.copilot->isVisible());
        // The same button opens and closes the overlay. The redundant showCopilot() call before it
        // must not upset this: the click still closes.
        assistant->click();
        QVERIFY(ui.copilot->isHidden());
        showCopilot(ui, false); // already hidden: stays hidden
        QVERIFY(ui.copilot->isHidden());

        showCopilot(ui, true);
        buttonNamed(ui.copilot, QStringLiteral("Close"))->click();
        QVERIFY(ui.copilot->isHidden());

        // The wire beneath does not show through the overlay.
        QVERIFY(ui.copilot->autoFillBackground());

        vellmoreUI bare;
        showCopilot(bare, true); // no overlay yet: nothing happens
    }

    // A width of 390 selects the narrow arrangement. Inside this class the slot's name hides the
    // function of the same name, so the call below needs its app:: qualifier.
    void backToWire() {
        Window w(*prefs);
        w.showAt(390, 844);
        auto& ui = *w.ui;
        QWidget* listPage = narrowListPage(ui);
        QVERIFY(ui.wireNarrow->isVisible());
        QVERIFY(listPage->isVisible());

        // "Back to wire" while the list page shows leaves it showing.
        app::backToWire(ui);
        QVERIFY(listPage->isVisible());
        QVERIFY(ui.story->isHidden());

        // Puts the pages by hand into the state of an opened story; the button must then undo both
        // changes.
        listPage->hide();
        ui.story->show();
        QVERIFY(ui.story->isVisible());
        buttonNamed(ui.story, QStringLiteral("Back to wire"))->click();
        QVERIFY(ui.story->isHidden());
        QVERIFY(listPage->isVisible());
    }

    // What only an opened page needs is set up when the page is first shown: the narrow story
    // text becomes selectable, the Vavavud history's search gets its clear button.
    void hiddenPartsAreFinishedWhenFirstShown() {
        Window w(*prefs);
        w.showAt(390, 844);
        auto& ui = *w.ui;
        QLabel* narrowText = ui.detail[0];
        // Found by object name, as is the history pane below, so renaming either object in the
        // panel breaks this test.
        auto* search = ui.copilot->findChild<QLineEdit*>(QStringLiteral("historySearch"));
        QVERIFY(search != nullptr);
        QVERIFY(!narrowText->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(!search->isClearButtonEnabled());

        narrowListPage(ui)->hide();
        ui.story->show();
        QVERIFY(narrowText->isVisible());
        QVERIFY(narrowText->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        showCopilot(ui, true);
        QVERIFY(!search->isClearButtonEnabled()); // the history is not open yet
        ui.copilot->findChild<QWidget*>(QStringLiteral("historyPane"))->show();
        QVERIFY(search->isVisible());
        QVERIFY(search->isClearButtonEnabled());
    }

    void firstRequestsAreFeedAndTV() {
        Window w(*prefs);
        reload(*w.ui);
        QVERIFY(server->waitForRequests(2, std::chrono::seconds(10)));
        QStringList targets;
        for (const auto& r : server->requests())
            targets << QString::fromStdString(r.method + " " + r.target);
        // The two requests may arrive in either order, so the list is sorted before the
        // comparison.
        targets.sort();
        QCOMPARE(targets, (QStringList{"GET /api/home-feed?lang=en&n=40", "GET /api/tv"}));

        // The results reach the widgets through the UI thread.
        QTRY_COMPARE(w.ui->rows.size(), std::size_t(2));
        QTRY_VERIFY(w.ui->status[0]->text().startsWith(QString::fromStdString(server->url()) +
                                                       QStringLiteral(" · global · en · ")));
        QCOMPARE(w.ui->status[1]->text(), w.ui->status[0]->text());
        QCOMPARE(w.ui->narrowList->model()->rowCount(), 2);
        QCOMPARE(w.ui->wideList->model()->rowCount(), 2);
        QCOMPARE(w.ui->narrowList->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Markets\nTallinn index rises"));
        QCOMPARE(w.ui->tape[0]->text(), QStringLiteral("Markets — Tallinn index rises"));
        // The labels are collected once and only their texts are read again while waiting, so the
        // answer has to update existing labels, not replace them.
        const auto labels = w.ui->tabs->widget(1)->findChildren<QLabel*>();
        QTRY_VERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->text() == QStringLiteral("Next: Up next fills as clips are ready.");
        }));
    }

    void stopAllTasksEndsRequestsInFlight() {
        // A server that never answers: stopping the tasks must not wait for the time-out.
        server->on("GET", "/api/home-feed", server->hang());
        server->on("GET", "/api/tv", server->hang());
        server->on("POST", "/api/chat", server->hang());
        Window w(*prefs);
        reload(*w.ui);
        askResearch(*w.ui, QStringLiteral("How is LHV doing?"));
        // All three requests must have reached the server before the clock starts; otherwise there
        // might be nothing in flight to stop.
        QVERIFY(server->waitForRequests(3, std::chrono::seconds(10)));
        QElapsedTimer timer;
        timer.start();
        stopAllTasks();
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void inkThemeColours_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("background") << "background" << QColor(0xF6, 0xF1, 0xE7);
        QTest::newRow("button") << "button" << QColor(0x1E, 0x3A, 0x2F);
        QTest::newRow("primary") << "primary" << QColor(0x1E, 0x3A, 0x2F);
        QTest::newRow("foreground") << "foreground" << QColor(0x1C, 0x19, 0x14);
        QTest::newRow("inputBackground") << "inputBackground" << QColor(0xFF, 0xFA, 0xF2);
    }

    void inkThemeColours() {
        QFETCH(QString, role);
        QFETCH(QColor, colour);
        auto ink = inkTheme();
        // The fixed colours are the same in both variants and fully opaque.
        for (auto variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
            QCOMPARE(ink->Color(role, variant), colour);
            QCOMPARE(ink->Color(role, variant).alpha(), 255);
        }
    }

    void inkThemeDefersEverythingElse() {
        auto base = defaultTheme();
        auto ink = inkTheme(base);
        for (auto variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
            // Deferred colours come from the light variant, which suits the five fixed ones.
            for (const QString name : {"Background", "BUTTON", "placeholder", "hover", "nothing"})
                QCOMPARE(ink->Color(name, variant), base->Color(name, ThemeVariant::Light));
            QCOMPARE(ink->Size(size::padding), base->Size(size::padding));
            QCOMPARE(ink->Font({true, false, false}), base->Font({true, false, false}));
        }
        // The default theme really has two variants, so the deferral is observable.
        QVERIFY(base->Color(role::placeholder, ThemeVariant::Light) !=
                base->Color(role::placeholder, ThemeVariant::Dark));
    }

    // The palette belongs to the application and is not put back afterwards. QtTest runs the slots
    // in the order of their declaration, so a test added below this one would start with the ink
    // theme installed.
    void installedThemeBecomesThePalette() {
        installTheme(*qApp, inkTheme());
        const QPalette p = QApplication::palette();
        QCOMPARE(p.color(QPalette::Window), QColor(0xF6, 0xF1, 0xE7));
        QCOMPARE(p.color(QPalette::WindowText), QColor(0x1C, 0x19, 0x14));
        QCOMPARE(p.color(QPalette::Base), QColor(0xFF, 0xFA, 0xF2));
        QCOMPARE(p.color(QPalette::Highlight), QColor(0x1E, 0x3A, 0x2F));

        // Push buttons are filled exactly with the button colour, and their captions are drawn
        // in the background colour so that they read on it.
        QPushButton button(QStringLiteral("Neutral"));
        button.resize(120, 34);
        const QImage image = button.grab().toImage();
        // Both samples lie at half the height of 34 and 6 pixels in from a side (119 - 6 = 113),
        // clear of the centred caption.
        QCOMPARE(image.pixelColor(6, 17), QColor(0x1E, 0x3A, 0x2F));
        QCOMPARE(image.pixelColor(113, 17), QColor(0x1E, 0x3A, 0x2F));
        // Smoothed letter edges blend the two colours, so a single pixel in the pure caption
        // colour is enough and ends the search.
        bool caption = false;
        for (int x = 0; x < image.width() && !caption; ++x)
            for (int y = 0; y < image.height() && !caption; ++y)
                caption = image.pixelColor(x, y) == QColor(0xF6, 0xF1, 0xE7);
        QVERIFY(caption);
        // The title keeps its own green whatever the theme.
        std::unique_ptr<QLabel> title(titleText());
        // The installed theme's text colour is 1C1914, so a title that simply followed the palette
        // would fail here.
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0x1E, 0x3A, 0x2F));
    }
};

// Creates the QApplication that the widgets and installTheme() need. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "wire/narrow_pages.h"
