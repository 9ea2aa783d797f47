#include "events/VPopupDownload.h"

#include "core/utils/clock.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"
#include "events/popup_hover.h"
#include "events/popup_title_row.h"
#include "widgets/VElidedLabel.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QSize icon_size(24, 24);
constexpr int popup_width = 210;
constexpr int popup_height = 154;
constexpr int margin = 4;

VElidedLabel* row_label(QWidget* parent, const QString& name)
{
    auto* label = new VElidedLabel(parent);
    label->setObjectName(name);
    label->setFixedHeight(20);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* icon_button(QWidget* parent, const QString& name, const QString& icon, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIconSize(icon_size);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setIcon(utils::tinted_disabled_icon(QIcon(icon), QColor(QStringLiteral("#a5a5a6")), icon_size));
    return button;
}

} // namespace

VPopupDownload::VPopupDownload(downloads::manager* source, QWidget* parent, utils::clock* clock)
    : QWidget(parent)
    , source(source)
    , clock(utils::clock::or_system(clock))
    , timestamp(new QLabel(this))
    , close_btn(new QToolButton(this))
    , target(row_label(this, QStringLiteral("target")))
    , status(row_label(this, QStringLiteral("status")))
    , reason(new QLabel(this))
    , progress(new QProgressBar(this))
    , open_btn(icon_button(this, QStringLiteral("open_btn"), QStringLiteral(":/svg/file_open.svg"),
                           QStringLiteral("Открыть")))
    , open_folder_btn(icon_button(this, QStringLiteral("open_folder_btn"), QStringLiteral(":/svg/folder_open.svg"),
                                  QStringLiteral("Показать в папке")))
    , download_manager_btn(icon_button(this, QStringLiteral("download_manager_btn"),
                                       QStringLiteral(":/svg/download_manager.svg"), QStringLiteral("Загрузки")))
{
    setObjectName(QStringLiteral("VPopupDownload"));
    resize(popup_width, popup_height);
    setMinimumSize(popup_width, 150);
    setMaximumSize(popup_width, popup_height);
    setAttribute(Qt::WA_StyledBackground, true);
    new events::popup_hover(this);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->setSpacing(4);
    layout->setContentsMargins(margin, margin, margin, margin);

    layout->addLayout(events::popup_title_row(timestamp, close_btn));

    layout->addWidget(target);
    layout->addWidget(status);
    // Why a download failed, in as many lines as it takes.
    reason->setObjectName(QStringLiteral("reason"));
    reason->setTextFormat(Qt::PlainText); // a server's or the system's error text
    reason->setWordWrap(true);
    reason->setAlignment(Qt::AlignCenter);
    reason->hide();
    layout->addWidget(reason);
    layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    layout->addWidget(progress);

    auto* button_layout = new QHBoxLayout();
    button_layout->setObjectName(QStringLiteral("button_layout"));
    button_layout->setSpacing(0);
    button_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    button_layout->addWidget(open_btn);
    button_layout->addWidget(open_folder_btn);
    button_layout->addWidget(download_manager_btn);
    button_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(button_layout);

    QMetaObject::connectSlotsByName(this);
}

void VPopupDownload::set_download(downloads::manager::meta_record shown)
{
    record = std::move(shown);
    progress->setValue(0);
    progress->setVisible(true);
    download_manager_btn->setEnabled(true);
    open_btn->setEnabled(false);
    open_btn->setVisible(record.kind == 1);
    open_folder_btn->setEnabled(false);
    refresh_texts();
    show();
    start_hide_timer();
}

void VPopupDownload::download_started()
{
    progress->setVisible(true);
    progress->setValue(0);
    record.status = downloads::manager::record_status::downloading;
    refresh_texts();
}

void VPopupDownload::set_progress(float percentage)
{
    progress->setValue(int(percentage));
}

void VPopupDownload::update_record(downloads::manager::meta_record updated)
{
    record = std::move(updated);
    refresh_texts();
}

void VPopupDownload::download_finished()
{
    if (source) {
        downloads::manager::meta_record fresh = source->get_record(record.id);
        if (!fresh.id.isNull())
            record = std::move(fresh);
    }
    progress->setVisible(false);
    // A failed download left no file to open or to show.
    const bool failed = record.status == downloads::manager::record_status::error;
    open_btn->setEnabled(!failed);
    open_folder_btn->setEnabled(!failed);
    refresh_texts();
    start_hide_timer();
}

void VPopupDownload::refresh_texts()
{
    const QDateTime when = record.start_ts.isValid() ? record.start_ts : record.added_ts;
    timestamp->setText(utils::interface_locale().toString(when, QStringLiteral("hh:mm:ss d MMM yyyy")));
    QString shown;
    if (record.is_clip())
        shown = record.metainfo.camera_name;
    else if (record.status == downloads::manager::record_status::finished && !record.target.isEmpty())
        shown = QFileInfo(record.target).fileName();
    else
        shown = QFileInfo(record.name).fileName();
    target->setText(shown);
    status->setText(downloads::manager::status_text(record.status, true));
    const bool failed = record.status == downloads::manager::record_status::error && !record.message.isEmpty();
    reason->setText(failed ? record.message : QString());
    reason->setVisible(failed);
    // The popup grows by the lines of the reason (in the font of its style).
    reason->ensurePolished();
    const int extra = failed ? reason->heightForWidth(popup_width - 2 * margin) + layout()->spacing() : 0;
    setMaximumHeight(popup_height + extra);
}

void VPopupDownload::start_hide_timer()
{
    const quint64 generation = ++hide_generation;
    QPointer<VPopupDownload> self(this);
    clock->single_shot(hide_ms, this, [self, generation] {
        if (self && self->hide_generation == generation)
            self->close();
    });
}

void VPopupDownload::on_close_btn_clicked()
{
    close();
}

void VPopupDownload::on_open_btn_clicked()
{
    emit open(this);
}

void VPopupDownload::on_open_folder_btn_clicked()
{
    emit open_folder(this);
}

void VPopupDownload::on_download_manager_btn_clicked()
{
    emit open_download_manager(this);
}

void VPopupDownload::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    if (!e->spontaneous())
        emit removed(this);
}

void VPopupDownload::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous())
        emit displayed(this);
}
