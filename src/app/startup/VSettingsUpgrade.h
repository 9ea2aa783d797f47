// The window that asks the user before an older user settings file is upgraded
// (upgrade page: the backup copy's name and the change notes of every version
// step) or before the settings of an older client are imported (import page:
// with the choice to delete them afterwards).
#pragma once

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class VSettingsUpgrade;
}

namespace widgets::web {
class view;
}

class VSettingsUpgrade : public QDialog
{
    Q_OBJECT

public:
    struct result {
        // Closed with the accept button ("Применить" or "Импорт").
        bool accepted = false;
        bool upgrade_mode = false;
        // Import page only: the delete box was ticked.
        bool delete_legacy_data = false;
    };

    // Builds the window without parent, runs it and destroys it. from 0 announces
    // the import. Without user_file, the program's settings manager names the file.
    static result ask(int to, int from);
    static result ask(int to, int from, const QString& user_file);

    VSettingsUpgrade(int to, int from, QWidget* parent = nullptr);
    // user_file: the user settings file being upgraded (backup name, data folder).
    VSettingsUpgrade(int to, int from, const QString& user_file, QWidget* parent = nullptr);
    ~VSettingsUpgrade() override;

    // Fills the texts and the change notes, runs the window modally and collects the result.
    result run();
    // Adds the tab of the step to version v and returns its notes ("" for v <= 1).
    QString version_notes(int v);

private slots:
    void on_data_btn_clicked();

private:
    int to_version;
    int from_version;
    bool upgrade_mode;
    // The upgrade message as the form sets it, "%1" still in place.
    QString message_template;
    QString user_file;
    std::unique_ptr<Ui::VSettingsUpgrade> ui;
    // The web view of the summary tab; null when the web module cannot be loaded.
    widgets::web::view* summary = nullptr;
};
