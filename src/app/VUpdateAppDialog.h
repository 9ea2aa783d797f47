// The offer of a newer build: versions, change list and three choices (download
// the installer, skip this build, decide later); and the boxes that tell how a
// check the user asked for ended.
#pragma once

#include "updater/updater.h"

#include <QtWidgets/QDialog>

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QTextBrowser;
class QUrl;

class VUpdateAppDialog : public QDialog
{
    Q_OBJECT

public:
    // Result codes of exec.
    enum result : int { skip = 0, download = 1, later = 2 };
    // The most headings and changes the list shows; "…" stands for the rest. A line
    // break inside a change counts as a line of its own.
    static constexpr int max_shown_lines = 500;
    // The most line breaks one change keeps; further ones become spaces.
    static constexpr int max_change_breaks = 20;
    // Opens a link of the change list outside the program; true when it could.
    using link_opener = std::function<bool(const QUrl& url)>;
    // Replaces the opener (the desktop's browser); a null one restores it. GUI thread.
    static void set_link_opener(link_opener opener);

    VUpdateAppDialog(const utils::updater::update_info& info, QWidget* parent = nullptr);

    // Fills the versions and the change list and runs the dialog: a result code.
    int exec() override;
    // Closing and Escape count as "later".
    void reject() override;

    // "Версия 2.3.9, сборка 5000" (", dd.MM.yyyy" with a valid date), or the same
    // with the numbers highlighted in HTML.
    static QString versionText(const utils::updater::version_info_base& v, bool with_date, bool html);
    // Offers the build unless it is not newer than the installed one, another offer
    // is showing, or (not forced) the user skipped it. True when the user chose to
    // download: the installer is then fetched into the download folder.
    static bool offerUpdate(const utils::updater::update_info& info, bool forced, QWidget* parent);
    static void showCheckError(QWidget* parent, utils::updater::error_type error, const QString& description);
    static void showUpToDate(QWidget* parent);

    // The HTML of the change list (what exec shows).
    QString changelogHtml() const;

private:
    void on_button_clicked(QAbstractButton* button);
    void on_link_clicked(const QUrl& url);

    utils::updater::update_info info;
    QLabel* current;
    QLabel* updated;
    QTextBrowser* changelog;
    QDialogButtonBox* buttons;
};
