#include "events/VPopupPanel.h"

#include "core/utils/clock.h"
#include "core/utils/widgets.h"
#include "db/events/manager.h"
#include "downloads/manager.h"
#include "events/VPopupDownload.h"
#include "events/VPopupElement.h"
#include "events/popup_placement.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

int configured_display_time()
{
    return settings::manager::instance()->user_settings().events.notifications.display_time;
}

} // namespace

VPopupPanel::VPopupPanel(QWidget* parent, utils::clock* clock, downloads::manager* downloads)
    : QWidget(parent)
    , clock(utils::clock::or_system(clock))
    , downloads(downloads ? downloads : downloads::manager::instance())
    , display_time(configured_display_time())
    , display_area(new QWidget(this))
    , popup_layout(new QVBoxLayout(display_area))
    , close_btn(new QToolButton(this))
{
    setObjectName(QStringLiteral("VPopupPanel"));
    resize(panel_width, 38);
    setMaximumWidth(panel_width);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    display_area->setObjectName(QStringLiteral("display_area"));
    popup_layout->setSpacing(4);
    popup_layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(display_area);
    close_btn->setObjectName(QStringLiteral("close_btn"));
    close_btn->setMinimumWidth(panel_width);
    close_btn->setMaximumHeight(24);
    close_btn->setIcon(QIcon(QStringLiteral(":/svg/delete.svg")));
    close_btn->setIconSize(QSize(24, 24));
    layout->addWidget(close_btn);

    setStyleSheet(utils::load_stylesheet(QStringLiteral("VPopupPanel"), true));
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setFixedWidth(panel_width);

    settings::manager::instance()->subscribe(this);
    // Straight from the stream on this thread: an event only joins the arrivals, and
    // the popups are built in a later pass.
    connect(db::events::manager::instance(), &db::events::manager::sse_event, this, &VPopupPanel::sse_event);

    downloads::manager* source = this->downloads;
    connect(source, &downloads::manager::added, this, [this](QUuid id) { show_download(id); }, Qt::DirectConnection);
    connect(source, &downloads::manager::finished, this,
            [this](QUuid id, QString) {
                if (!download_popup_by_id.contains(id))
                    show_download(id);
                if (VPopupDownload* popup = download_popup_by_id.value(id))
                    popup->download_finished();
            },
            Qt::DirectConnection);
    connect(source, &downloads::manager::progress, this,
            [this](QUuid id, float percentage) {
                if (VPopupDownload* popup = download_popup_by_id.value(id))
                    popup->set_progress(percentage);
            },
            Qt::DirectConnection);
    connect(source, &downloads::manager::started, this,
            [this](QUuid id) {
                if (VPopupDownload* popup = download_popup_by_id.value(id))
                    popup->download_started();
            },
            Qt::DirectConnection);
    connect(source, &downloads::manager::updated, this,
            [this](QUuid id) {
                if (VPopupDownload* popup = download_popup_by_id.value(id))
                    popup->update_record(this->downloads->get_record(id));
            },
            Qt::DirectConnection);
    QMetaObject::connectSlotsByName(this);
}

VPopupPanel::~VPopupPanel() = default;

void VPopupPanel::update_screen(QPoint point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        return;
    screen_area = screen->availableGeometry();
    reposition();
}

void VPopupPanel::sse_event(QString, db::events::event_ptr event)
{
    if (!active || !event)
        return;
    if (!db::events::manager::instance()->passes_popup_filter(event))
        return;
    const int height = VPopupElement::expected_height(*event) + popup_layout->spacing();
    arrivals.append({std::move(event), display_time, height});
    arrivals_height += height;
    // Arrivals that could not fit beside the newer ones are dropped now: a burst
    // keeps at most a screen's height of them waiting.
    const int room = room_for_events();
    while (room >= 0 && arrivals.size() > 1 && arrivals_height > room) {
        arrivals_height -= arrivals.first().height;
        arrivals.removeFirst();
    }
    schedule_build();
}

void VPopupPanel::schedule_build()
{
    if (build_scheduled)
        return;
    build_scheduled = true;
    QMetaObject::invokeMethod(this, [this] { build_arrivals(false); }, Qt::QueuedConnection);
}

QList<VPopupElement*> VPopupPanel::shown_events()
{
    build_arrivals(true);
    return event_popups;
}

int VPopupPanel::room_for_events() const
{
    if (screen_area.isEmpty())
        return -1;
    // The panel: the popups, each but the last with the spacing below it, then the
    // spacing and the close button; it keeps screen_margin above the area's bottom.
    const int spacing = popup_layout->spacing();
    int room = screen_area.height() - screen_margin - close_btn->maximumHeight();
    for (const VPopupDownload* popup : download_popups)
        room -= popup->sizeHint().height() + spacing;
    return std::max(0, room);
}

void VPopupPanel::build_arrivals(bool wait_for_pictures)
{
    build_scheduled = false;
    if (arrivals.isEmpty())
        return;
    if (!wait_for_pictures) {
        // A popup's picture is set when it is built: building before the decode
        // is done would wait for it here, on the GUI thread.
        const QPointer<VPopupPanel> self(this);
        for (const arrival& next : qAsConst(arrivals)) {
            if (!next.event->call_when_image_ready([self] {
                    if (self)
                        self->schedule_build();
                }))
                return;
        }
    }
    const QList<arrival> batch = std::exchange(arrivals, {});
    const int batch_height = std::exchange(arrivals_height, 0);

    // The oldest shown event popups go until the rest fit beside the batch.
    const int room = room_for_events();
    if (room >= 0) {
        const int spacing = popup_layout->spacing();
        int shown_height = 0;
        for (const VPopupElement* popup : qAsConst(event_popups))
            shown_height += popup->sizeHint().height() + spacing;
        while (!event_popups.isEmpty() && shown_height + batch_height > room) {
            shown_height -= event_popups.first()->sizeHint().height() + spacing;
            take_event_popup(event_popups.first());
        }
    }

    // Built while their area is hidden, the popups are laid out once, when it shows
    // again, instead of once for each popup shown.
    display_area->hide();
    for (const arrival& next : batch) {
        auto* popup = new VPopupElement(display_area, clock);
        connect(popup, &VPopupElement::clicked, this,
                [this](VPopupElement* element, db::events::ident id) {
                    emit event_clicked(id, element->shown_event());
                });
        connect(popup, &VPopupElement::displayed, this, [this](VPopupElement*) { reposition(); });
        connect(popup, &VPopupElement::removed, this, &VPopupPanel::remove_event_popup);
        popup->set_event(next.event, next.seconds);
        popup_layout->addWidget(popup);
        event_popups.append(popup);
    }
    display_area->show();
    place_from_final_size();
    if (isHidden())
        show();
}

void VPopupPanel::place_from_final_size()
{
    // The layouts take the new popups now, not at a later layout request: the strip
    // gets its final height and its place from it before it shows or grows, however
    // late the event loop comes round.
    popup_layout->activate();
    if (layout())
        layout()->activate();
    reposition();
}

void VPopupPanel::show_download(const QUuid& id)
{
    const downloads::manager::meta_record record = downloads->get_record(id);
    if (isHidden())
        show();
    auto* popup = new VPopupDownload(downloads, this, clock);
    connect(popup, &VPopupDownload::open, this, [this](VPopupDownload* p) { emit open_download(p->id()); });
    connect(popup, &VPopupDownload::open_folder, this,
            [this](VPopupDownload* p) { emit open_download_folder(p->id()); });
    connect(popup, &VPopupDownload::open_download_manager, this,
            [this](VPopupDownload* p) { emit open_download_manger(p->id()); });
    connect(popup, &VPopupDownload::displayed, this, [this](VPopupDownload*) { reposition(); });
    connect(popup, &VPopupDownload::removed, this, &VPopupPanel::remove_download_popup);
    popup->set_download(record);
    popup_layout->addWidget(popup);
    download_popups.append(popup);
    download_popup_by_id.insert(id, popup);
    place_from_final_size();
}

void VPopupPanel::remove_event_popup(VPopupElement* popup)
{
    if (take_event_popup(popup))
        hide_when_empty();
}

bool VPopupPanel::take_event_popup(VPopupElement* popup)
{
    if (!event_popups.removeOne(popup))
        return false;
    popup_layout->removeWidget(popup);
    popup->hide();
    popup->deleteLater();
    return true;
}

void VPopupPanel::remove_download_popup(VPopupDownload* popup)
{
    if (!download_popups.removeOne(popup))
        return;
    // Only the entry naming this popup goes: a later popup of the same download
    // keeps hearing of its progress and completion.
    for (auto it = download_popup_by_id.begin(); it != download_popup_by_id.end();) {
        if (it.value() == popup)
            it = download_popup_by_id.erase(it);
        else
            ++it;
    }
    popup_layout->removeWidget(popup);
    popup->hide();
    popup->deleteLater();
    hide_when_empty();
}

void VPopupPanel::hide_when_empty()
{
    if (event_popups.isEmpty() && download_popups.isEmpty())
        hide();
}

void VPopupPanel::on_close_btn_clicked()
{
    arrivals.clear();
    arrivals_height = 0;
    for (VPopupElement* popup : QList<VPopupElement*>(event_popups))
        remove_event_popup(popup);
    for (VPopupDownload* popup : QList<VPopupDownload*>(download_popups))
        remove_download_popup(popup);
    hide();
}

void VPopupPanel::settings_updated(settings::notify event)
{
    if (event == settings::notify::notification_display_time)
        display_time = configured_display_time();
}

void VPopupPanel::set_keep_clear(clear_areas areas)
{
    keep_clear = std::move(areas);
    reposition();
}

void VPopupPanel::place_again()
{
    reposition();
    fit_to_area();
}

QVector<QRect> VPopupPanel::clear_of() const
{
    return keep_clear ? keep_clear() : QVector<QRect>();
}

void VPopupPanel::reposition()
{
    if (screen_area.isEmpty())
        return;
    // With no clear room the strip stands in the corner; fit_to_area then lets the
    // oldest event popups go until it has some.
    const std::optional<QPoint> place = events::popup_place(screen_area, size(), clear_of(), screen_margin);
    move(place ? *place
               : QPoint(screen_area.x() + screen_area.width() - width() - screen_margin,
                        screen_area.y() + screen_area.height() - height() - screen_margin));
}

void VPopupPanel::fit_to_area()
{
    // The strip keeps inside the available area, whatever its coordinates, and off
    // the controls it must leave free. Every popup that must go goes in this one
    // step, so the strip is laid out once more, not once for each.
    if (screen_area.isEmpty() || event_popups.isEmpty())
        return;
    const QVector<QRect> areas = clear_of();
    if (events::popup_place(screen_area, size(), areas, screen_margin))
        return;
    int left_height = height();
    int going = 0;
    while (going < event_popups.size()) {
        left_height -= event_popups.at(going)->height() + popup_layout->spacing();
        ++going;
        if (events::popup_place(screen_area, QSize(width(), left_height), areas, screen_margin))
            break;
    }
    for (VPopupElement* popup : event_popups.mid(0, going))
        remove_event_popup(popup);
}

void VPopupPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reposition();
    fit_to_area();
}

void VPopupPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reposition();
}
