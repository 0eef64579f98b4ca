// The guard for the whole window: every screen is filled with server text that looks like
// markup (feed, story, tape, Live TV, quote, answer and citations, an error text), then every
// widget, every item model and the accessibility tree are walked. Nothing may hand that text
// to Qt where Qt could read it as rich text: a tooltip, status tip or "What's this" text that
// Qt would render as HTML must carry no raw tag, labels must be plain text, text documents
// must hold no markup taken from the server, and accessible texts (which screen readers get as
// plain text) must be the text itself, not an escaped copy meant for a rich-text tooltip.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;

namespace {

// Markup that, read as rich text, draws a table and loads an image from a local file.
const QString hostile = QString::fromLatin1(
    "<b>bold</b><table><tr><td><img src='file:///nonexistent/x.png'></td></tr></table>");

std::string json(const QString& s) {
    QString quoted = s;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    std::string out(1, '"');
    out.append(quoted.toStdString());
    out.push_back('"');
    return out;
}

// A text Qt would render as rich text that carries a raw tag beyond the bare wrappers that
// make escaped plain text read as written (<qt>, <p>, <br>, <nobr>).
bool readAsMarkup(const QString& text) {
    if (!Qt::mightBeRichText(text)) return false;
    QString rest = text;
    rest.remove(QRegularExpression(QStringLiteral("</?(qt|p|nobr)>|<br ?/?>"),
                                   QRegularExpression::CaseInsensitiveOption));
    return rest.contains(QLatin1Char('<'));
}

QString describe(const QObject* o) {
    return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
}

} // namespace

class PlainTextTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;
    QStringList faults;

    void fault(const QString& where, const QString& what, const QString& text) {
        faults << where + QStringLiteral(": ") + what + QStringLiteral(": ") + text.left(120);
    }

    void checkWidget(QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w); label && label->textFormat() != Qt::PlainText)
            fault(describe(w), QStringLiteral("label not plain text"), label->text());
        const std::pair<const char*, QString> tips[] = {{"toolTip", w->toolTip()},
                                                        {"statusTip", w->statusTip()},
                                                        {"whatsThis", w->whatsThis()}};
        for (const auto& [what, text] : tips)
            if (readAsMarkup(text)) fault(describe(w), QString::fromLatin1(what), text);
        for (const QString& text : {w->accessibleName(), w->accessibleDescription()})
            if (text.contains(QStringLiteral("&lt;")))
                fault(describe(w), QStringLiteral("escaped accessible text"), text);
        QTextDocument* doc = nullptr;
        if (auto* edit = qobject_cast<QTextEdit*>(w)) doc = edit->document();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) doc = edit->document();
        if (doc && (doc->toHtml().contains(QStringLiteral("<img")) ||
                    doc->toHtml().contains(QStringLiteral("<table"))))
            fault(describe(w), QStringLiteral("text document holds server markup"),
                  doc->toPlainText());
    }

    void checkModel(const QAbstractItemModel* model, const QString& where) {
        const int rows = std::min(model->rowCount(), 200);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                for (int role :
                     {int(Qt::ToolTipRole), int(Qt::StatusTipRole), int(Qt::WhatsThisRole)})
                    if (readAsMarkup(index.data(role).toString()))
                        fault(where, QStringLiteral("item role %1").arg(role),
                              index.data(role).toString());
                for (int role = 0; role < Qt::UserRole + 16; ++role)
                    if (index.data(role).toString().contains(QStringLiteral("&lt;")))
                        fault(where, QStringLiteral("escaped item role %1").arg(role),
                              index.data(role).toString());
            }
    }

    // Walks the accessibility tree; returns how many texts carried the server's markup
    // literally (what a screen reader should read).
    int checkAccessible(QAccessibleInterface* iface, QSet<QAccessibleInterface*>& seen) {
        if (iface == nullptr || seen.contains(iface)) return 0;
        seen.insert(iface);
        int literal = 0;
        for (auto t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Help, QAccessible::Value}) {
            const QString text = iface->text(t);
            if (text.contains(QStringLiteral("&lt;")))
                fault(QStringLiteral("accessible ") + iface->text(QAccessible::Name).left(40),
                      QStringLiteral("escaped text %1").arg(int(t)), text);
            if (text.contains(hostile)) ++literal;
        }
        const int children = std::min(iface->childCount(), 200);
        for (int i = 0; i < children; ++i)
            literal += checkAccessible(iface->child(i), seen);
        return literal;
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void serverTextNeverReadAsMarkup() {
        test::TestServer server;
        const std::string h = json(hostile);
        server.on("GET", "/api/home-feed",
                  test::TestServer::json(R"({"items":[{"id":7,"Label":)" + h + R"(,"Title":)" + h +
                                         R"(,"Summary":)" + h + R"(,"when":)" + h +
                                         R"(},{"id":8,"Label":)" + h + R"(,"Title":)" + h + "}]}"));
        server.on("GET", "/api/news/7",
                  test::TestServer::json(R"({"id":7,"Label":)" + h + R"(,"Title":)" + h +
                                         R"(,"Body":)" + h + "}"));
        server.on("GET", "/api/tv",
                  test::TestServer::json(R"({"now":)" + h + R"(,"next":)" + h + "}"));
        server.on(
            "GET", "/api/company/X",
            test::TestServer::json(R"({"symbol":"X","name":)" + h + R"(,"price":)" + h + "}"));
        Preferences prefs(QStringLiteral("test.vellmore.plaintext"));
        prefs.write(baseUrlKey, QString::fromStdString(server.url()));
        testing::TestWindow window(prefs);
        vellmoreUI* ui = window.ui.get();
        QVERIFY(window.showAt(1100, 800));
        QAccessible::setActive(true);

        // Feed, tape and story, opened from the list as a user would.
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(2));
        QListView* list = ui->wideList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY(ui->detail[1]->text().endsWith(QStringLiteral("\n\n") + hostile));
        QVERIFY(ui->tape[0]->text().contains(hostile));
        list->setFocus();
        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());

        // An error text that carries the server's words, then an answer and its citations.
        showCopilot(*ui, true);
        server.on("POST", "/api/chat", test::TestServer::status(502, hostile.toStdString()));
        askResearch(*ui, QStringLiteral("X?"));
        QTRY_VERIFY(ui->researchLog->text().endsWith(hostile));
        server.on("POST", "/api/chat",
                  server.stream({{0ms, "data: {\"token\":" + h + "}\n\n"},
                                 {0ms, "data: {\"citations\":[{\"n\":1,\"label\":" + h +
                                           ",\"title\":" + h + "}]}\n"}}));
        askResearch(*ui, QStringLiteral("X?"));
        QTRY_VERIFY(ui->researchLog->text().contains(QStringLiteral("1. ") + hostile));

        // Live TV and a quote.
        QWidget* tv = ui->tabs->widget(1);
        buttonNamed(tv, QStringLiteral("Refresh"))->click();
        QTRY_VERIFY(!tv->findChildren<QLabel*>().isEmpty());
        QWidget* company = ui->tabs->widget(2);
        company->findChild<QLineEdit*>()->setText(QStringLiteral("X"));
        buttonNamed(company, QStringLiteral("Load"))->click();
        QTRY_VERIFY([&] {
            int shown = 0;
            for (auto* l : ui->tabs->findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("Now: ") + hostile) ||
                    l->text().startsWith(hostile + QStringLiteral("\nPrice ") + hostile))
                    ++shown;
            return shown == 2;
        }());

        // A failed load: the status lines show the error.
        server.on("GET", "/api/home-feed", test::TestServer::status(502));
        reload(*ui);
        QTRY_VERIFY(ui->status[0]->text().contains(QStringLiteral("502")));

        // Every screen has been shown once, so lazily made parts exist too.
        for (int i = 0; i < ui->tabs->count(); ++i) {
            ui->tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        ui->tabs->setCurrentIndex(0);

        QList<QWidget*> widgets = window.widget.findChildren<QWidget*>();
        widgets << &window.widget;
        for (QWidget* w : widgets) {
            checkWidget(w);
            if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
                checkModel(view->model(), describe(w));
            if (auto* box = qobject_cast<QComboBox*>(w)) checkModel(box->model(), describe(w));
        }
        QSet<QAccessibleInterface*> seen;
        const int literal =
            checkAccessible(QAccessible::queryAccessibleInterface(&window.widget), seen);
        QAccessible::setActive(false);

        if (!faults.isEmpty()) QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
        // The walk did reach the server's text: screen readers get it as it was sent.
        QVERIFY2(literal > 0, "no accessible text carried the server's text");
    }
};

QTEST_MAIN(PlainTextTest)
#include "tst_plain_text.moc"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "wire/feed_load.h"
