#include "widgets/VServerLoadingProgress.h"

#include "db/servers.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

const QMap<int, QString> VServerLoadingProgress::stage_titles{
    {0, QString()},
    {1, QStringLiteral("Подключение")},
    {2, QStringLiteral("Вход")},
    {3, QStringLiteral("Ожидание списка камер")},
    {4, QStringLiteral("Обработка списка камер")},
    {5, QStringLiteral("Ожидание данных камер")},
    {6, QStringLiteral("Обработка данных камер")},
    {7, QStringLiteral("Подключение SIP")},
    {8, QStringLiteral("Получение видеоаналитики")},
    {9, QStringLiteral("Завершено")},
};

VServerLoadingProgress::VServerLoadingProgress(QWidget* parent)
    : QWidget(parent)
    , label(new QLabel(this))
    , bar(new QProgressBar(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VServerLoadingProgress"));
    resize(300, 60);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setValue(24);
    bar->setAlignment(Qt::AlignCenter);
    bar->setTextVisible(false);
    bar->setInvertedAppearance(false);
    bar->setTextDirection(QProgressBar::TopToBottom);
    layout->addWidget(label);
    layout->addWidget(bar);
    QMetaObject::connectSlotsByName(this);
    setStage(0, 0);
}

void VServerLoadingProgress::setStage(int stage, int stages)
{
    current_stage = stage;
    setHidden(stage == 0);
    if (stages != bar->maximum())
        bar->setMaximum(stages);
    bar->setValue(stage);
    if (!server_text.isEmpty()) {
        stage_text = QStringLiteral("%1 (%2)").arg(
            server_text, QStringLiteral("%1 из %2").arg(server_index).arg(server_total));
    } else {
        stage_text = stage_titles.value(stage);
        if (stage != finished_stage)
            stage_text += QStringLiteral("…");
    }
    label->setText(stage_text);
}

void VServerLoadingProgress::setProgress(unsigned done, quint64 total)
{
    if (total <= 1)
        return;
    const int percent = int(float(done) / float(total) * 100.0f);
    label->setText(QStringLiteral("%1 %2%").arg(stage_text).arg(percent));
}

void VServerLoadingProgress::on_progress(int stage, int stages, unsigned done, quint64 total)
{
    if (stage != current_stage)
        setStage(stage, stages);
    setProgress(done, total);
}

void VServerLoadingProgress::on_server(const QString& name, quint64 count)
{
    ++server_index;
    server_text = name;
    server_total = count;
}

bool VServerLoadingProgress::addServer(const QString& name, const QString& address, const QString& login,
                                       const QString& password, const db::server::progress_cbs::stage_cb& on_stage,
                                       QString& error)
{
    const db::server::progress_cbs::progress_cb progress =
        [this](db::server::progress_cbs::stage stage, uint stages, uint done, quint64 total) {
            on_progress(int(stage), int(stages), done, total);
        };
    return db::servers::instance()->add(name, address, login, password, error, on_stage, progress,
                                        request_timeout_ms);
}

bool VServerLoadingProgress::replaceServer(const QString& ident, const QString& name, const QString& address,
                                           const QString& login, const QString& password,
                                           const db::server::progress_cbs::stage_cb& on_stage, QString& error)
{
    const db::server::progress_cbs::progress_cb progress =
        [this](db::server::progress_cbs::stage stage, uint stages, uint done, quint64 total) {
            on_progress(int(stage), int(stages), done, total);
        };
    return db::servers::instance()->replace(ident, name, address, login, password, error, on_stage, progress,
                                            request_timeout_ms);
}

void VServerLoadingProgress::connectToServers()
{
    db::servers::load_cbs callbacks;
    callbacks.on_progress = [this](db::server::progress_cbs::stage stage, uint stages, uint done, quint64 total) {
        on_progress(int(stage), int(stages), done, total);
    };
    callbacks.on_server = [this](const QString& name, quint64 count) { on_server(name, count); };
    db::servers::instance()->start(callbacks);
}

void VServerLoadingProgress::cancel()
{
    db::servers::instance()->cancel_connecting();
}

void VServerLoadingProgress::finish()
{
    setStage(finished_stage, finished_stage);
    server_index = 0;
    server_text.clear();
    server_total = 0;
    QCoreApplication::processEvents();
}

QString VServerLoadingProgress::text() const
{
    return label->text();
}
