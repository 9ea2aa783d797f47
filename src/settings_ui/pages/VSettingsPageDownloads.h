// The downloads page, under the common page: the download folder, downloading through
// the temporary folder, and the suffix of unfinished downloads.
#pragma once

#include "settings_ui/VSettingsPage.h"

class QCheckBox;
class QLineEdit;
class QToolButton;
class VElidedLabel;

namespace settings::pages {

class VSettingsPageDownloads : public settings::VSettingsPage
{
    Q_OBJECT

public:
    // The suffix unfinished downloads carry, shown beside its option.
    static constexpr const char* unfinished_suffix = ".unfinished";

    explicit VSettingsPageDownloads(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;

public slots:
    // The folder through a folder dialog; a cancelled dialog keeps the path.
    void on_download_path_browse_btn_clicked();

private:
    void setup_ui();

    QLineEdit* download_path = nullptr;
    QToolButton* download_path_browse_btn = nullptr;
    QCheckBox* skip_tmp = nullptr;
    VElidedLabel* skip_tmp_details = nullptr;
    QCheckBox* use_unfinished_suffix = nullptr;
    VElidedLabel* use_unfinished_suffix_details = nullptr;
};

} // namespace settings::pages
