// Base of the settings window's pages: which page a widget is, how it fills its
// controls from a copy of the user settings and writes them back, its place in the
// window's navigation tree, the hooks the window calls while it runs, and the
// requests a page sends to the window or the main window.
#pragma once

#include "core/mixins/logging/writer.h"
#include "settings_ui/page_ident.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

namespace settings {

class user_settings;

class VSettingsPage : public QWidget, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Journal writer "Core" without a name: a page that logs sets its own name
    // ("Settings/Common") after building its controls.
    VSettingsPage(settings::ui::page_ident ident, QWidget* parent);
    ~VSettingsPage() override;

    settings::ui::page_ident ident() const { return page; }

    // Called by the window, in this order of declaration (see each):
    // on the page a run shows first, after every page has loaded (reason 0).
    virtual void page_opened(int reason, const QVariant& data);
    // On every page when the window is hidden by the program (not by the system).
    virtual void window_hidden();
    // The navigation row's enabled flag; the window switches to the page on a
    // click only while it is true.
    virtual bool page_enabled() const;
    // The navigation row's tooltip.
    virtual QString page_hint() const;
    // False hides the navigation row for the next run; the page still loads, saves
    // and applies.
    virtual bool page_available() const;
    // On Save, after every page's save, with the finished copy, before it is stored:
    // pushes values into running services.
    virtual void apply(const settings::user_settings& settings);
    // At the start of every run with the same copy of the current settings.
    virtual void load(const settings::user_settings& settings) = 0;
    // On Save, into the one fresh copy all pages share, in ascending ident order:
    // writes the page's own fields and leaves every other field as it is.
    virtual void save(settings::user_settings& settings) = 0;
    // Once a second while the window shows.
    virtual void tick();

signals:
    void page_action(settings::ui::page_actions action, QVariant data = QVariant());
    // A page of a server's web interface, relative to that server, opened after
    // logging in (an empty user or password: the server's own sign-in).
    void server_webpage_request(QString title, QString server_ident, QUrl rel_url, QString user = QString(),
                                QString password = QString());
    void webpage_request(QString title, QUrl url);

protected:
    // Registers the page with the style-sheet registry as "Окно настроек/<title>"
    // with the sheets "global", "settings/common" and, unless class_name is empty,
    // "settings/" + the class name after its last "::". Pages call it once, after
    // building their controls.
    void setup_styling(const QString& title, const QString& class_name);

private:
    const settings::ui::page_ident page;
};

// The style-sheet registry's identifier of a page with that styling title.
QString page_styling_identifier(const QString& title);
// The sheets of a page of that class name (see setup_styling).
QStringList page_stylesheets(const QString& class_name);

} // namespace settings
