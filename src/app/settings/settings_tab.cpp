/*
 * Builds the Settings tab and carries out its two actions. Saving the server makes a new client
 * from the entry, puts it into the shared state, stores its base URL and then emits serverSaved,
 * which settings connects to a reload of the wire. Subscribing sends the email address from a task
 * and writes the outcome into the note under the button. The groups for reading and saved data are
 * built apart and slotted in through addGroup.
 */
#include "settings/settings_tab.h"

#include "app_info.h"
#include "base/client_text.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "settings/reading_settings.h"
#include "settings/saved_data.h"
#include "settings/server_url.h"
#include "widgets/heading.h"
#include "widgets/plain_label.h"
#include "widgets/tab_column.h"
#include "wire/feed_load.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellmore::app {

SettingsTab::SettingsTab(WireState& state, Preferences& preferences, QWidget* parent)
    : QWidget(parent), state_(state), preferences_(preferences) {
    column_ = tabColumn(this);
    server_ = new QLineEdit(displayURL(*state.client()));
    server_->setAccessibleName(QStringLiteral("Server URL"));
    auto* save = new QPushButton(QStringLiteral("Save server"));
    email_ = new QLineEdit;
    email_->setPlaceholderText(QStringLiteral("you@example.com"));
    email_->setAccessibleName(QStringLiteral("Email"));
    auto* brief = new QPushButton(QStringLiteral("Get the 8:00 brief"));
    briefNote_ = plainLabel(QStringLiteral("The 8:00 brief arrives after you confirm the email."));
    about_ = plainLabel(QStringLiteral("Vellmore %1\n").arg(QString::fromLatin1(appVersion)) +
                        QStringLiteral("Wire, copilot, votes, Live TV, and company quotes.\n") +
                        QStringLiteral("The default server is ") + qs(std::string(defaultBaseURL)) +
                        QStringLiteral("."));

    column_->addWidget(headingLabel(QStringLiteral("Server")));
    column_->addWidget(server_);
    column_->addWidget(save, 0, Qt::AlignLeft);
    column_->addWidget(headingLabel(QStringLiteral("Daily brief")));
    column_->addWidget(email_);
    column_->addWidget(brief, 0, Qt::AlignLeft);
    column_->addWidget(briefNote_);
    column_->addWidget(about_);
    finishTabColumn(column_);

    connect(save, &QPushButton::clicked, this, &SettingsTab::saveServer);
    connect(brief, &QPushButton::clicked, this, &SettingsTab::subscribe);
}

// Inserting at the about text's index pushes that text down, so groups appear in the order in
// which they are added.
void SettingsTab::addGroup(QWidget* group) {
    column_->insertWidget(column_->indexOf(about_), group);
}

void SettingsTab::saveServer() {
    // The entry shows the password hidden: saving it, edited or not, keeps the real one.
    state_.setClient(NewClient(restoreHiddenPassword(ss(server_->text()), state_.client()->Base)));
    // Taken from the new client and not from the entry, whose text may still hold "xxxxx" for the
    // password.
    preferences_.write(baseUrlKey, qs(state_.client()->Base));
    emit serverSaved();
}

void SettingsTab::subscribe() {
    briefNote_->setText(QStringLiteral("Sending…"));
    auto client = state_.client();
    // The address is read here, before the task starts, because widgets belong to the UI thread.
    const std::string address = ss(email_->text());
    QObject* context = this;
    QLabel* note = briefNote_;
    startTask([context, client, address, note](std::stop_token stop) {
        auto result = client->Subscribe(stop, address);
        // Success and failure both end in a text, so "Sending…" is replaced either way; error is
        // read only when the result is not ok.
        const QString text = qs(result.ok() ? result.value : *result.error);
        uiDoFor(context, [note, text] { note->setText(text); });
    });
}

SettingsTab* settings(vellmoreUI& ui) {
    auto* tab = new SettingsTab(*ui.state, *ui.app);
    tab->addGroup(new ReadingSettings(*ui.readingOptions));
    ui.base = tab->serverEntry();
    tab->addGroup(new SavedDataGroup(*ui.appStore));
    vellmoreUI* record = &ui;
    // The tab is the connection's context, so the connection ends with it. The lambda keeps only a
    // pointer to ui, which must outlive the tab.
    QObject::connect(tab, &SettingsTab::serverSaved, tab, [record] { reload(*record); });
    return tab;
}

} // namespace vellmore::app
