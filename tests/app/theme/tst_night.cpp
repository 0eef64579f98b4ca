// The Night reading theme: every text and background pair its palette and style draw with reads
// at 4.5:1 or more (computed), the ink colours stay the default, and the choice in Settings →
// Reading, made with the keyboard, changes the whole window at once and is kept for the next
// start. "Follow the system" goes by what the desktop says.
#include "company/quote_change.h"
#include "reading/reading_options.h"
#include "settings/night_theme_choice.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "ui_fixture.h"
#include "widgets/heading.h"
#include "window/desktop_color_scheme.h"
#include "window/night_theme.h"

#include <QDBusVariant>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QTest>

using namespace vellmore::app;

namespace {

const QColor inkPaper(0xF6, 0xF1, 0xE7);
const QColor nightPaper(0x16, 0x1D, 0x19);

QLabel* titleOf(QWidget* root) {
    for (auto* label : root->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Vellmore") && label->font().pixelSize() == 26)
            return label;
    return nullptr;
}

} // namespace

class NightTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        installTheme(*qApp, inkTheme()); // as start-up does with the choice off
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
        installTheme(*qApp, inkTheme());
    }

    void everyTextReadsOnItsBackground_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        const auto night = nightTheme();
        const ThemeVariant v = ThemeVariant::Dark;
        const QPalette p = paletteFor(*night, v);
        const QColor window = p.color(QPalette::Window), base = p.color(QPalette::Base);
        const QColor alternate = p.color(QPalette::AlternateBase);
        auto pair = [](const char* name, const QColor& text, const QColor& background) {
            QTest::newRow(name) << text << background;
        };
        pair("text on window", p.color(QPalette::WindowText), window);
        pair("text on entries and lists", p.color(QPalette::Text), base);
        pair("text on alternate rows", p.color(QPalette::Text), alternate);
        pair("text on tabs, headers and bars", p.color(QPalette::ButtonText),
             p.color(QPalette::Button));
        pair("selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight));
        pair("placeholders in entries", p.color(QPalette::PlaceholderText), base);
        pair("greyed rows in tables", p.color(QPalette::PlaceholderText), alternate);
        pair("greyed text on window", p.color(QPalette::PlaceholderText), window);
        pair("tooltips", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase));
        pair("selected tab caption", p.color(QPalette::Highlight), window);
        pair("links on window", p.color(QPalette::Link), window);
        pair("links in lists", p.color(QPalette::Link), base);
        pair("errors on window", p.color(QPalette::BrightText), window);
        pair("errors in lists", p.color(QPalette::BrightText), base);
        pair("disabled text on window", p.color(QPalette::Disabled, QPalette::WindowText), window);
        pair("disabled text in lists", p.color(QPalette::Disabled, QPalette::Text), base);
        // The push buttons as the style draws them: captions in the background colour.
        const QColor fill = night->Color(role::button, v);
        const QColor caption = night->Color(role::background, v);
        pair("button caption", caption, fill);
        pair("button caption, hovered", caption, fill.lighter(135));
        pair("button caption, pressed", caption, blend(fill, night->Color(role::pressed, v)));
        pair("button caption, disabled", caption, night->Color(role::disabled, v));
        // The title keeps its colour, on its strip of the ink theme's paper.
        pair("title", titleColor, inkPaper);
    }
    void everyTextReadsOnItsBackground() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QVERIFY(text.alpha() == 255 && background.alpha() == 255);
        const double ratio = contrastRatio(text, background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                              .arg(text.name(), background.name())
                                              .arg(ratio, 0, 'f', 2)));
    }

    // The change inks of the watchlist, with the Night theme installed.
    void changeInksReadUnderNight() {
        installTheme(*qApp, nightTheme());
        QVERIFY(nightThemeInForce() && inkThemeInForce());
        const QPalette p = QApplication::palette();
        for (Direction d : {Direction::Up, Direction::Down})
            for (QPalette::ColorRole r :
                 {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
                QVERIFY2(
                    contrastRatio(changeInk(d), p.color(r)) >= 4.5,
                    qPrintable(changeInk(d).name() + QStringLiteral(" on ") + p.color(r).name()));
        installTheme(*qApp, inkTheme());
        QVERIFY(!nightThemeInForce());
        QCOMPARE(changeInk(Direction::Up), QColor(0x1B, 0x6E, 0x3C));
    }

    // The ink colours stay the default: a new profile starts with them.
    void inkStaysTheDefault() {
        testing::TemporarySettings fresh;
        Preferences prefs(QStringLiteral("test.vellmore.night.default"));
        QCOMPARE(ReadingOptions(prefs).nightTheme(), NightTheme::Off);
        QCOMPARE(startTheme(prefs)->Color(role::background, ThemeVariant::Dark), inkPaper);
        prefs.write(nightThemeKey, QStringLiteral("ON")); // not a value this program writes
        QCOMPARE(startTheme(prefs)->Color(role::background, ThemeVariant::Dark), inkPaper);
        prefs.write(nightThemeKey, QStringLiteral("on"));
        QCOMPARE(startTheme(prefs)->Color(role::background, ThemeVariant::Light), nightPaper);
        // Follow the system: the desktop's palette at start is light here.
        prefs.write(nightThemeKey, QStringLiteral("system"));
        QCOMPARE(startTheme(prefs)->Color(role::background, ThemeVariant::Light), inkPaper);
        QVERIFY(nightWanted(NightTheme::FollowSystem, true));
        QVERIFY(!nightWanted(NightTheme::FollowSystem, false));
        QVERIFY(!nightWanted(NightTheme::Off, true));
        QVERIFY(nightWanted(NightTheme::On, false));
    }

    // The choice made with the keyboard in Settings changes the window at once, and is kept.
    void chosenWithTheKeyboardAppliedLive() {
        serve(QStringLiteral("test.vellmore.night.window"));
        server->on("GET", "/api/home-feed", vellmore::test::TestServer::json(R"({"items":[]})"));
        server->on("GET", "/api/tv", vellmore::test::TestServer::json(R"({"now":"Live"})"));
        buildWindow();
        QVERIFY(window->showAt(1100, 740));
        QCOMPARE(QApplication::palette().color(QPalette::Window), inkPaper);
        QLabel* title = titleOf(ui->tabs->widget(0));
        QVERIFY(title != nullptr);
        QVERIFY(!title->autoFillBackground());

        QTest::keyClick(ui->wideList, Qt::Key_4, Qt::ControlModifier);
        auto* choice = ui->tabs->widget(3)->findChild<NightThemeChoice*>();
        QVERIFY(choice != nullptr && choice->isVisible());
        QVERIFY(choice->choices()[0]->isChecked());
        QCOMPARE(choice->choices()[2]->accessibleName(), QStringLiteral("Night theme: on"));
        choice->choices()[0]->setFocus();
        QTest::keyClick(choice->choices()[0], Qt::Key_Right); // follow the system: light here
        QVERIFY(choice->choices()[1]->isChecked());
        QCOMPARE(QApplication::palette().color(QPalette::Window), inkPaper);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // on
        QVERIFY(choice->choices()[2]->isChecked());
        QCOMPARE(QApplication::palette().color(QPalette::Window), nightPaper);
        QVERIFY(nightThemeInForce());
        // Widgets already on screen take it: the list, and the title on its strip of paper.
        QTRY_COMPARE(ui->wideList->palette().color(QPalette::Base), QColor(0x1F, 0x29, 0x23));
        QVERIFY(title->autoFillBackground());
        QCOMPARE(title->palette().color(QPalette::WindowText), titleColor);
        QCOMPARE(title->palette().color(QPalette::Window), inkPaper);
        QCOMPARE(Preferences(QStringLiteral("test.vellmore.night.window")).read(nightThemeKey, {}),
                 QStringLiteral("on"));

        // Following the system: the desktop says dark, then light.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QVERIFY(choice->choices()[1]->isChecked());
        auto* follower = ui->tabs->findChild<NightThemeFollower*>();
        QVERIFY(follower != nullptr);
        QVERIFY(!nightThemeInForce()); // the desktop's palette at start is light
        follower->setDesktopDark(true);
        QVERIFY(nightThemeInForce());
        follower->setDesktopDark(false);
        QVERIFY(!nightThemeInForce());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left); // off
        QVERIFY(choice->choices()[0]->isChecked());
        follower->setDesktopDark(true); // no longer followed
        QCOMPARE(QApplication::palette().color(QPalette::Window), inkPaper);
        QVERIFY(!title->autoFillBackground());
    }

    // What the desktop's portal says, read as it sends it.
    void desktopColorSchemeValues() {
        auto wrapped = [](uint v) { return QVariant::fromValue(QDBusVariant(QVariant(v))); };
        QCOMPARE(DesktopColorScheme::darkFromValue(wrapped(1)), std::optional<bool>(true));
        QCOMPARE(DesktopColorScheme::darkFromValue(wrapped(2)), std::optional<bool>(false));
        QCOMPARE(DesktopColorScheme::darkFromValue(wrapped(0)), std::optional<bool>());
        QCOMPARE(DesktopColorScheme::darkFromValue(wrapped(7)), std::optional<bool>());
        QCOMPARE(DesktopColorScheme::darkFromValue(QVariant(1u)), std::optional<bool>(true));
        QCOMPARE(DesktopColorScheme::darkFromValue(QVariant::fromValue(
                     QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))))),
                 std::optional<bool>(true));
        QCOMPARE(DesktopColorScheme::darkFromValue(QVariant(QStringLiteral("dark"))),
                 std::optional<bool>());
    }
};

QTEST_MAIN(NightTest)
#include "tst_night.moc"
