// The Night reading theme at work: follows the choice in Settings → Reading (off, follow the
// system, on) and installs the Night theme or the ink theme, live. "Follow the system" asks the
// desktop whether it prefers a dark look (the freedesktop portal's color-scheme, heard as it
// changes), and goes by the desktop's palette at start where the desktop does not say. Nothing
// is asked or installed while the choice is off and the ink theme is in force. UI thread only.
#pragma once

#include "reading/reading_options.h"
#include "theme/theme.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vellmore::app {

class DesktopColorScheme;
class Preferences;

// Whether Night is wanted under this choice, the desktop preferring dark or not (nothing: it
// does not say, so its palette at start decides).
bool nightWanted(NightTheme choice, std::optional<bool> desktopDark);

// The theme a start with these preferences installs before its window exists: Night when the
// stored choice wants it by the desktop's palette, else the ink theme.
std::shared_ptr<const Theme> startTheme(const Preferences& preferences);

class NightThemeFollower final : public QObject {
    Q_OBJECT

  public:
    // Follows `options` from now on, and brings the installed theme in line with its choice.
    explicit NightThemeFollower(ReadingOptions& options, QObject* parent = nullptr);
    ~NightThemeFollower() override;

    // The desktop's preference as last heard (nothing until it said, or where it says none).
    std::optional<bool> desktopDark() const { return desktopDark_; }
    // What the desktop says it prefers; the portal's answers come here.
    void setDesktopDark(std::optional<bool> dark);

  signals:
    // The Night theme was installed (true) or the ink theme was (false).
    void themeChanged(bool night);

  private:
    void follow();

    ReadingOptions& options_;
    std::optional<bool> desktopDark_;
    DesktopColorScheme* desktop_ = nullptr; // made when "Follow the system" is first chosen
};

} // namespace vellmore::app
