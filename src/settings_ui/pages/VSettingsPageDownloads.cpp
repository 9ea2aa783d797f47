#include "settings_ui/pages/VSettingsPageDownloads.h"

#include "settings/user_settings.h"
#include "settings_ui/pages/form_parts.h"
#include "widgets/VElidedLabel.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

using namespace form;

namespace {

// The indent of a check box's details under it.
constexpr int details_indent = 32;

} // namespace

VSettingsPageDownloads::VSettingsPageDownloads(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::downloads, parent)
{
    setup_ui();
    set_log_name(QStringLiteral("Settings/Downloads"));
    setup_styling(QStringLiteral("Загрузки"), QString::fromLatin1(metaObject()->className()));
    skip_tmp_details->setText(QDir::tempPath());
    use_unfinished_suffix_details->setText(QString::fromLatin1(unfinished_suffix));
}

void VSettingsPageDownloads::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageDownloads"));
    resize(800, 600);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* path_row = row("download_path_layout", 8);
    path_row->addWidget(label(this, "download_path_l", QStringLiteral("Расположение загрузок:")));
    add_stretch(path_row);
    download_path = new QLineEdit(this);
    download_path->setObjectName(QStringLiteral("download_path"));
    download_path->setMinimumWidth(240);
    download_path->setAccessibleName(QStringLiteral("Путь сохранения"));
    path_row->addWidget(download_path);
    download_path_browse_btn = new QToolButton(this);
    download_path_browse_btn->setObjectName(QStringLiteral("download_path_browse_btn"));
    download_path_browse_btn->setIcon(QIcon(QStringLiteral(":/svg/folder_eye.svg")));
    download_path_browse_btn->setIconSize(QSize(24, 24));
    download_path_browse_btn->setText(QStringLiteral("Обзор..."));
    download_path_browse_btn->setAccessibleName(QStringLiteral("Выбрать папку"));
    path_row->addWidget(download_path_browse_btn);
    main->addLayout(path_row);

    // Each check box's details on a line of their own under it, indented like the
    // groups under a switch: beside the long captions they would not fit the page.
    const auto details_row = [main](const char* name, VElidedLabel* details) {
        QHBoxLayout* line = row(name);
        line->addItem(new QSpacerItem(details_indent, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        line->addWidget(details, 1);
        main->addLayout(line);
    };

    QHBoxLayout* tmp_row = row("skip_tmp_layout");
    skip_tmp = check_box(this, tmp_row, "skip_tmp", QStringLiteral("Не загружать во временную папку"),
                         QStringLiteral("Не загружать во временную папку"));
    add_stretch(tmp_row);
    main->addLayout(tmp_row);
    skip_tmp_details = new VElidedLabel(this);
    skip_tmp_details->setObjectName(QStringLiteral("skip_tmp_details"));
    skip_tmp_details->setMinimumWidth(200);
    details_row("skip_tmp_details_layout", skip_tmp_details);

    QHBoxLayout* suffix_row = row("use_unfinished_suffix_layout");
    use_unfinished_suffix = check_box(this, suffix_row, "use_unfinished_suffix",
                                      QStringLiteral("Добавлять суффикс для незавершённых загрузок"),
                                      QStringLiteral("Добавлять суффикс .unfinished для незавершённых загрузок"));
    add_stretch(suffix_row);
    main->addLayout(suffix_row);
    use_unfinished_suffix_details = new VElidedLabel(this);
    use_unfinished_suffix_details->setObjectName(QStringLiteral("use_unfinished_suffix_details"));
    use_unfinished_suffix_details->setMinimumWidth(100);
    details_row("use_unfinished_suffix_details_layout", use_unfinished_suffix_details);
    main->addItem(new QSpacerItem(20, 491, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageDownloads::load(const settings::user_settings& settings)
{
    download_path->setText(settings.download.path);
    skip_tmp->setChecked(!settings.download.use_tmp);
    use_unfinished_suffix->setChecked(settings.download.use_suffix);
}

void VSettingsPageDownloads::save(settings::user_settings& settings)
{
    settings.download.path = download_path->text();
    settings.download.use_suffix = use_unfinished_suffix->isChecked();
    settings.download.use_tmp = !skip_tmp->isChecked();
}

void VSettingsPageDownloads::on_download_path_browse_btn_clicked()
{
    const QString chosen =
        widgets::dialog_runners::run_folder(this, QStringLiteral("Выброр папки"), download_path->text());
    if (!chosen.isEmpty())
        download_path->setText(chosen);
}

} // namespace settings::pages
