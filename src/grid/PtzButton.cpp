#include "grid/PtzButton.h"

#include "api/client.h"
#include "core/utils/clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/panel_toggle.h"
#include "widgets/PopupFrame.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMutexLocker>
#include <QtCore/QRegularExpression>
#include <QtCore/QtDebug>
#include <QtWidgets/QBoxLayout>

PtzButton::PtzButton(QWidget* parent, utils::clock* clock)
    : QPushButton(parent)
    , clock(utils::clock::or_system(clock))
    , camera(QString(), 0)
{
    connect(this, &QPushButton::clicked, this, &PtzButton::buttonClicked);
}

PtzButton::~PtzButton() = default;

QWidget* PtzButton::popup() const
{
    return m_popup;
}

int PtzButton::queued() const
{
    QMutexLocker lock(&queue_mutex);
    return commands.size();
}

VPTZPanel* PtzButton::ensure_panel()
{
    if (m_popup)
        return m_panel;
    m_popup = new PopupFrame(false, this);
    m_popup->setObjectName(QStringLiteral("ptz_popup"));
    connect(m_popup, &PopupFrame::wasHidden, this, &PtzButton::popupWasHidden);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_panel = new VPTZPanel(m_popup, clock);
    m_panel->setObjectName(QStringLiteral("m_panel"));
    m_panel->set_features(features);
    popup_layout = new QVBoxLayout(m_popup);
    popup_layout->setContentsMargins(0, 0, 0, 0);
    popup_layout->setSpacing(0);
    popup_layout->addWidget(m_panel);
    connect(m_panel, &VPTZPanel::closing, this, &PtzButton::on_m_panel_closing);
    connect(m_panel, &VPTZPanel::moving, this, &PtzButton::on_m_panel_moving);
    connect(m_panel, &VPTZPanel::pause, this, &PtzButton::on_m_panel_pause);
    connect(m_panel, &VPTZPanel::play, this, &PtzButton::on_m_panel_play);
    connect(m_panel, &VPTZPanel::restart, this, &PtzButton::on_m_panel_restart);
    connect(m_panel, &VPTZPanel::zooming, this, &PtzButton::on_m_panel_zooming);
    panel_toggle::embed(m_panel, m_popup, popup_layout, container != nullptr);
    return m_panel;
}

void PtzButton::set_container(QWidget* new_container, placer_fn new_placer)
{
    container = new_container;
    placer = new_container ? std::move(new_placer) : placer_fn();
    if (m_panel)
        panel_toggle::embed(m_panel, m_popup, popup_layout, container != nullptr);
}

void PtzButton::set_ptz_info(const QJsonObject& new_info, const common::camera::ident& new_camera)
{
    camera = new_camera;
    info = new_info;
    if (m_popup)
        m_popup->hide();
    if (info.isEmpty())
        return;
    const QJsonValue ptz = info.value(QStringLiteral("ptz"));
    features = !ptz.isUndefined() && !ptz.isNull() ? QList<int>{0} : QList<int>{};
    if (m_panel)
        m_panel->set_features(features);
    const QJsonObject zoom = info.value(QStringLiteral("zoom")).toObject();
    m_optical_zoom = zoom.contains(QStringLiteral("zoomIn")) && zoom.contains(QStringLiteral("zoomOut"));
}

void PtzButton::zoom_in(bool started)
{
    on_m_panel_zooming(started, true);
}

void PtzButton::zoom_out(bool started)
{
    on_m_panel_zooming(started, false);
}

void PtzButton::buttonClicked()
{
    ensure_panel();
    panel_toggle::follow_button(this, m_panel, m_popup, container, placer, popup_gap);
}

void PtzButton::popupWasHidden()
{
    setChecked(false);
}

void PtzButton::on_m_panel_closing()
{
    panel_toggle::close(this, m_panel, m_popup, container, placer);
}

void PtzButton::on_m_panel_moving(bool started, VPTZPanel::direction dir)
{
    static const char* const words[] = {"down", "left", "right", "up"};
    const int index = int(dir);
    if (index < 0 || index > 3)
        return;
    enqueue({QStringLiteral("ptz"), QLatin1String(words[index]),
             started ? QStringLiteral("mousedown") : QStringLiteral("mouseup")});
}

void PtzButton::on_m_panel_zooming(bool started, bool in)
{
    if (!m_optical_zoom) {
        if (started)
            emit digital_zoom(in);
        return;
    }
    enqueue({QStringLiteral("zoom"), in ? QStringLiteral("zoomIn") : QStringLiteral("zoomOut"),
             started ? QStringLiteral("mousedown") : QStringLiteral("mouseup")});
}

void PtzButton::on_m_panel_pause() {}

void PtzButton::on_m_panel_play() {}

void PtzButton::on_m_panel_restart() {}

void PtzButton::enqueue(const QStringList& texts)
{
    QMutexLocker lock(&queue_mutex);
    const QString key = texts.at(0) + QLatin1Char('/') + texts.at(1);
    entry command{texts, target{camera, info}};
    if (texts.at(2) == QLatin1String("mousedown"))
        presses.insert(key, command.to);
    else if (presses.contains(key))
        command.to = presses.take(key);
    commands.append(command);
    if (!tick_pending) {
        tick_pending = true;
        schedule_tick();
    }
    const int size = commands.size();
    qDebug("in: commands size=%d", size);
    if (size > 1)
        qDebug("defer: %d", size);
}

void PtzButton::schedule_tick()
{
    clock->single_shot(send_interval_ms, this, [this] {
        send_step();
        QMutexLocker lock(&queue_mutex);
        tick_pending = !commands.isEmpty();
        if (tick_pending)
            schedule_tick();
    });
}

void PtzButton::send_step()
{
    entry command;
    {
        QMutexLocker lock(&queue_mutex);
        if (commands.isEmpty())
            return;
        command = commands.takeFirst();
    }
    const QStringList& texts = command.texts;
    if (texts.size() < 3)
        return;
    const QString params = texts.size() >= 4 ? texts.at(3) : QString();
    const QJsonValue phase =
        command.to.info.value(texts.at(0)).toObject().value(texts.at(1)).toObject().value(texts.at(2));
    if (!phase.isString())
        return;
    static const QRegularExpression action_pattern(QStringLiteral("Action=(.+)"));
    const QRegularExpressionMatch match = action_pattern.match(phase.toString());
    if (!match.hasMatch())
        return;
    send(command.to.camera, match.captured(1), params);
}

void PtzButton::centerAction(int x, int y, int w, int h, int iw, int ih)
{
    const QJsonObject area{{QStringLiteral("x"), x},   {QStringLiteral("y"), y},   {QStringLiteral("w"), w},
                           {QStringLiteral("h"), h},   {QStringLiteral("iw"), iw}, {QStringLiteral("ih"), ih}};
    send(camera, QStringLiteral("Center"), QString::fromUtf8(QJsonDocument(area).toJson(QJsonDocument::Indented)));
}

void PtzButton::send(const common::camera::ident& target, const QString& action, const QString& params)
{
    db::server* server = db::servers::instance()->find(target);
    if (!server || !server->api())
        return;
    server->api()->send_ptz(int(target.id), action, params);
}
