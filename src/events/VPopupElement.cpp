#include "events/VPopupElement.h"

#include "core/utils/clock.h"
#include "core/utils/text_format.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/popup_hover.h"
#include "events/popup_title_row.h"
#include "widgets/VElidedLabel.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int title_height = 24;
constexpr int row_height = 20;

VElidedLabel* element_row_label(QWidget* parent, const QString& name)
{
    auto* label = new VElidedLabel(parent);
    label->setObjectName(name);
    label->setFixedHeight(row_height);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

VPopupElement::VPopupElement(QWidget* parent, utils::clock* clock)
    : QWidget(parent)
    , clock(utils::clock::or_system(clock))
    , timestamp(new QLabel(this))
    , close_btn(new QToolButton(this))
    , image(new QLabel(this))
    , subject(element_row_label(this, QStringLiteral("subject")))
    , extra(element_row_label(this, QStringLiteral("extra")))
    , camera(element_row_label(this, QStringLiteral("camera")))
{
    setObjectName(QStringLiteral("VPopupElement"));
    resize(popup_width, 238);
    setMinimumWidth(popup_width);
    setMaximumWidth(popup_width);
    setAttribute(Qt::WA_StyledBackground, true);
    new events::popup_hover(this);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addLayout(events::popup_title_row(timestamp, close_btn));

    image->setObjectName(QStringLiteral("image"));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image, 1);
    layout->addWidget(subject);
    layout->addWidget(extra);
    layout->addWidget(camera);

    for (QWidget* watched : std::initializer_list<QWidget*>{this, timestamp, image, subject, extra, camera})
        watched->installEventFilter(this);
    QMetaObject::connectSlotsByName(this);
}

int VPopupElement::expected_height(const db::events::event& shown)
{
    int height = title_height + 2 * row_height;
    if (!shown.description().isEmpty())
        height += row_height;
    const QSize picture = shown.image_size();
    if (picture.isValid() && picture.width() > 0)
        height += qRound(double(picture.height()) * popup_width / picture.width());
    return height;
}

void VPopupElement::set_event(db::events::event_ptr shown, int seconds)
{
    if (!shown)
        return;
    timestamp->setText(utils::interface_locale().toString(shown->time, QStringLiteral("hh:mm:ss d MMM yyyy")));
    const QPixmap picture = shown->image();
    image->setVisible(!picture.isNull());
    if (!picture.isNull())
        image->setPixmap(picture.scaledToWidth(popup_width, Qt::SmoothTransformation));
    subject->setText(utils::shown_text(shown->subject_name));
    const QString description = utils::shown_text(shown->description());
    extra->setText(description);
    extra->setVisible(!description.isEmpty());
    if (const db::server* server = db::servers::instance()->find(shown->camera))
        camera->setText(server->camera_name(int(shown->camera.id)));
    else
        camera->setText(QStringLiteral("Сервер не найден"));

    show();
    event = std::move(shown);
    const quint64 generation = ++hide_generation;
    QPointer<VPopupElement> self(this);
    clock->single_shot(qMax(0, seconds) * 1000, this, [self, generation] {
        if (self && self->hide_generation == generation)
            self->close();
    });
}

void VPopupElement::on_close_btn_clicked()
{
    close();
}

bool VPopupElement::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && event) {
        emit clicked(this, db::events::ident{event->server, event->id});
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void VPopupElement::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    if (!e->spontaneous())
        emit removed(this);
}

void VPopupElement::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous())
        emit displayed(this);
}
