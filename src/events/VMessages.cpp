#include "events/VMessages.h"

#include "core/utils/clock.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

VMessages::VMessages(QWidget* parent, utils::clock* clock)
    : QDialog(parent)
    , clock(utils::clock::or_system(clock))
    , icon_l(new QLabel(this))
    , message_type_l(new QLabel(this))
    , message_l(new QLabel(this))
    , messages(new QListWidget(this))
    , btn_clear(new QPushButton(this))
    , buttons(new QDialogButtonBox(this))
{
    setObjectName(QStringLiteral("VMessages"));
    resize(754, 520);
    setWindowTitle(QStringLiteral("Сообщения системы"));

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);

    auto* top_layout = new QHBoxLayout();
    top_layout->setObjectName(QStringLiteral("top_layout"));
    top_layout->setSpacing(8);
    icon_l->setObjectName(QStringLiteral("icon_l"));
    icon_l->setFixedSize(icon_size, icon_size);
    top_layout->addWidget(icon_l);
    auto* message_layout = new QVBoxLayout();
    message_layout->setObjectName(QStringLiteral("message_layout"));
    message_layout->setSpacing(8);
    message_type_l->setObjectName(QStringLiteral("message_type_l"));
    QFont bold = message_type_l->font();
    bold.setBold(true);
    message_type_l->setFont(bold);
    message_type_l->setWordWrap(true);
    message_layout->addWidget(message_type_l);
    message_l->setObjectName(QStringLiteral("message_l"));
    message_l->setTextFormat(Qt::PlainText); // carries server names and errors
    message_l->setWordWrap(true);
    message_layout->addWidget(message_l);
    top_layout->addLayout(message_layout, 1);
    main_layout->addLayout(top_layout);

    messages->setObjectName(QStringLiteral("messages"));
    main_layout->addWidget(messages, 1);

    auto* buttons_layout = new QHBoxLayout();
    buttons_layout->setObjectName(QStringLiteral("buttons_layout"));
    buttons_layout->setSpacing(8);
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    btn_clear->setText(QStringLiteral("Очистить"));
    buttons_layout->addWidget(btn_clear);
    buttons_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->setOrientation(Qt::Horizontal);
    buttons->setStandardButtons(QDialogButtonBox::Close);
    buttons_layout->addWidget(buttons);
    main_layout->addLayout(buttons_layout);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);
}

void VMessages::add_message(bool warning, const QString& text)
{
    const QString kind = warning ? QStringLiteral("Предупреждение") : QStringLiteral("Уведомление");
    const QIcon icon(warning ? QStringLiteral(":svg/warning.svg") : QStringLiteral(":svg/info.svg"));
    icon_l->setPixmap(utils::tint_icon(icon, Qt::white, QSize(icon_size, icon_size)).pixmap(icon_size, icon_size));
    message_l->setText(text);
    message_type_l->setText(kind);
    messages->addItem(
        QStringLiteral("[%1] %2: %3").arg(utils::date_time_text(clock->now(), false, false), kind, text));
    btn_clear->setEnabled(true);
    messages->setEnabled(true);
    if (isHidden())
        show();
    raise();
    activateWindow();
    buttons->setFocus();
}

void VMessages::on_btn_clear_clicked()
{
    icon_l->clear();
    message_l->clear();
    message_type_l->clear();
    messages->clear();
    btn_clear->setEnabled(false);
    messages->setEnabled(false);
}
