// The settings dialog: the tree of the settings pages on the left, the pages on the
// right, Save and Cancel below. Each run loads every page from a copy of the current
// user settings; Save lets every page write into one fresh copy and apply it, then
// stores it for the current account. The window also forwards the pages' requests:
// actions for the main window, and web pages it shows in a browser dialog of its own.
#pragma once

#include "core/mixins/logging/writer.h"
#include "settings/notify.h"
#include "settings/reader.h"
#include "settings_ui/page_ident.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QScrollArea;
class QModelIndex;
class QSplitter;
class QStackedWidget;
class QTimer;
class QTreeView;
class QVBoxLayout;
class VWebBrowserDialog;

namespace models {
class settings_sidenav;
namespace filters {
class settings_filter;
}
} // namespace models

namespace settings {
class VSettingsPage;
}

class SettingsWindow : public QDialog, public mixins::logging::writer, public settings::reader
{
    Q_OBJECT

public:
    // One page and its place in the tree.
    struct page_record {
        settings::ui::page_ident ident = settings::ui::page_ident::none;
        settings::VSettingsPage* page = nullptr; // owned by the page stack once added
        QString title;
        QIcon icon;
        QList<page_record> children;
    };

    static constexpr int tick_interval_ms = 1000;
    static constexpr int window_width = 800;
    static constexpr int window_height = 700;
    static constexpr int nav_width = 200;

    // Builds the form, the twelve pages and their tree. The main window passes
    // itself; an alarm screen passes a widget of its own.
    explicit SettingsWindow(QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Runs the window modally on the page, hands it the data, and shows only the
    // listed pages in the tree (with the rows above them) when the list is not
    // empty. 1 when the user saved, else 0; an ident without a page runs nothing
    // and gives 0.
    int open_page(settings::ui::page_ident ident, const QVariant& data,
                  const QList<settings::ui::page_ident>& only);
    // The Common page with the whole tree. While open_page runs the window, the
    // plain dialog run.
    int exec() override;
    // Save (accepted while open_page runs): every page writes into one fresh copy of
    // the current settings, the copy is stored, then every page applies it. When it
    // cannot be stored, an error box names the file and the reason and the window
    // stays open; nothing is applied and the stored settings stay as they were.
    void done(int result) override;

    // Adds the record's page, then its children, to the stack, the tree (under the
    // parent's row; 0: the top level) and the page map, where it replaces the page
    // of the same ident (that page is deleted). Construction adds the twelve pages
    // this way; tests put pages of their own in place.
    void add_record(const page_record& record, settings::ui::page_ident parent);

    settings::VSettingsPage* page(settings::ui::page_ident ident) const;
    QList<settings::ui::page_ident> page_idents() const { return pages.keys(); }
    models::settings_sidenav* nav_model() const { return model; }
    models::filters::settings_filter* nav_filter() const { return filter; }
    QTreeView* nav_view() const { return nav; }
    QStackedWidget* page_stack() const { return stack; }
    // The scroll area around the stack.
    QScrollArea* page_scroll() const { return page_area; }
    QTimer* tick_timer() const { return timer; }
    // Null until the first web page request.
    VWebBrowserDialog* web_browser() const { return web_dialog; }

signals:
    void page_action(settings::ui::page_actions action, QVariant data);

public slots:
    // Kind 3 (extended debug) shows or hides the pages' ids in the tree.
    void settings_updated(settings::notify event) override;
    void s_page_action(settings::ui::page_actions action, QVariant data);
    void s_page_server_webpage_request(QString title, QString server_ident, QUrl rel_url, QString user,
                                       QString password);
    void s_page_webpage_request(QString title, QUrl url);

private slots:
    // Only a click switches pages, and only to an enabled one.
    void on_nav_clicked(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setup_form();
    void retranslate();
    void build_pages();
    // False when the settings could not be stored (the user has been told).
    bool store();
    // The tree's rows from the pages, depth first; hides the unavailable ones.
    void refresh_rows(settings::ui::page_ident parent);
    VWebBrowserDialog* browser();

    models::filters::settings_filter* filter = nullptr;
    QMap<settings::ui::page_ident, page_record> pages;
    models::settings_sidenav* model = nullptr;
    QTimer* timer = nullptr;
    VWebBrowserDialog* web_dialog = nullptr;
    // Set while open_page runs the window: exec is then the plain dialog run.
    bool running = false;
    // Between a show and a hide by the program.
    bool shown = false;

    QVBoxLayout* main_layout = nullptr;
    QSplitter* splitter = nullptr;
    QTreeView* nav = nullptr;
    QScrollArea* page_area = nullptr;
    QStackedWidget* stack = nullptr;
    QFrame* h_line = nullptr;
    QHBoxLayout* buttons_layout = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
