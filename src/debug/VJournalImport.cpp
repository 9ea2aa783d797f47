#include "debug/VJournalImport.h"

#include "core/utils/widgets.h"
#include "widgets/VCancelableProgress.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>

namespace debug {

VJournalImport::VJournalImport(QWidget* parent)
    : QDialog(parent)
{
    setup_ui();
    setStyleSheet(utils::load_stylesheet(QStringLiteral("debug/VJournalImport"), true));
    QMetaObject::connectSlotsByName(this);
}

void VJournalImport::setup_ui()
{
    setObjectName(QStringLiteral("VJournalImport"));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    resize(480, 160);
    setWindowTitle(tr("Импорт файла журнала"));

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);

    auto* info_layout = new QFormLayout();
    info_layout->setObjectName(QStringLiteral("info_layout"));
    info_layout->setHorizontalSpacing(8);
    info_layout->setVerticalSpacing(8);
    const auto row = [this, info_layout](int index, const char* label_name, const QString& label_text,
                                         const char* field_name) {
        auto* label = new QLabel(label_text, this);
        label->setObjectName(QString::fromLatin1(label_name));
        auto* field = new QLabel(this);
        field->setObjectName(QString::fromLatin1(field_name));
        // A file name is shown as it is, never read as markup.
        field->setTextFormat(Qt::PlainText);
        info_layout->setWidget(index, QFormLayout::LabelRole, label);
        info_layout->setWidget(index, QFormLayout::FieldRole, field);
        return std::make_pair(label, field);
    };
    file = row(0, "file_l", tr("Файл журнала:"), "file").second;
    op = row(1, "op_l", tr("Операция:"), "op").second;
    const auto line_row = row(2, "line_l", tr("Текущая строка:"), "line");
    line_l = line_row.first;
    line = line_row.second;
    main_layout->addLayout(info_layout, 1);

    progress = new VCancelableProgress(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAlignment(Qt::AlignCenter);
    progress->setFormat(tr("Загрузка… %p%"));
    main_layout->addWidget(progress);
}

void VJournalImport::start(const QString& path)
{
    file->setText(QFontMetrics(font()).elidedText(path, Qt::ElideLeft, path_width));
    op->setText(tr("Нет"));
    set_progress_visible(false);
    line->setText(tr("%L1 из %L2").arg(0).arg(0));
    progress->setValue(0);
    set_progress_visible(false);
    show();
}

void VJournalImport::set_operation(const QString& text)
{
    op->setText(text);
}

void VJournalImport::set_progress(uint value, uint total)
{
    set_progress_visible(total != 0);
    line->setText(tr("%L1 из %L2").arg(value).arg(total));
    // A total of 0 gives 0: 100 ÷ 0 × 0 has no value.
    progress->setValue(total == 0 ? 0 : static_cast<int>(100.0 / total * value));
}

void VJournalImport::set_progress_visible(bool visible)
{
    if (visible == progress_shown)
        return;
    progress->setValue(0);
    line->clear();
    progress->setBarVisible(visible);
    line->setVisible(visible);
    line_l->setVisible(visible);
    progress_shown = visible;
}

void VJournalImport::on_progress_cancel()
{
    reject();
}

} // namespace debug
