#include "debug/VStyleEditor.h"

#include "core/utils/widgets.h"
#include "debug/VStyleEditorHighlighter.h"
#include "styling/parser.h"
#include "widgets/dialog_runners.h"
#include "widgets/paste_guard.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QShowEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTextBrowser>

namespace debug {

namespace {

const QString own_target = QStringLiteral("Редактор стилей");

QPushButton* icon_button(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    return button;
}

} // namespace

void VStyleEditor::show_instance()
{
    // Never deleted: closing only hides it.
    static VStyleEditor* const window = new VStyleEditor();
    window->show();
}

VStyleEditor::VStyleEditor(styling::facility* given)
    : QMainWindow(nullptr)
    , registry(given ? given : styling::facility::instance())
{
    setup_ui();
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    editor->setFont(font);
    sidelog->document()->setDefaultStyleSheet(utils::load_stylesheet(QStringLiteral("debug/VStyleEditor.sidelog"), false));
    new VStyleEditorHighlighter(editor->document());
    // A sheet past the bound is never saved: a paste of one is refused before the
    // editor lays it out and colours it, which would hold the window for seconds.
    new widgets::paste_guard(editor, styling::parser::max_expanded_length, [this](qint64 characters) {
        const QString text =
            characters == widgets::paste_guard::not_received
                ? tr("Текст не вставлен: буфер обмена не передал его, а таблица стилей сохраняется не больше %L1 "
                     "символов.")
                      .arg(styling::parser::max_expanded_length)
                : tr("Текст не вставлен: таблица стилей заняла бы %L1 символов, а сохраняется не больше %L2.")
                      .arg(characters)
                      .arg(styling::parser::max_expanded_length);
        widgets::dialog_runners::run_message(this, QMessageBox::Warning, tr("Редактор стилей"), text);
    });
    registry->add(own_target, this, {QStringLiteral("global"), QStringLiteral("debug/VStyleEditor")});
    sidelog->clear();
    sidelog->hide();
    QMetaObject::connectSlotsByName(this);
}

void VStyleEditor::setup_ui()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VStyleEditor"));
    resize(800, 600);
    setIconSize(QSize(24, 24));

    auto* central_widget = new QWidget(this);
    central_widget->setObjectName(QStringLiteral("central_widget"));
    auto* main = new QVBoxLayout(central_widget);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(8, 8, 8, 8);

    auto* bar_layout = new QHBoxLayout();
    bar_layout->setObjectName(QStringLiteral("bar_layout"));
    bar_layout->setSpacing(8);
    type = new QComboBox(central_widget);
    type->setObjectName(QStringLiteral("type"));
    type->addItems({tr("Таблица"), tr("Элемент")});
    type->setMinimumWidth(120);
    type->setToolTip(tr("Источник стиля"));
    bar_layout->addWidget(type);
    list = new QComboBox(central_widget);
    list->setObjectName(QStringLiteral("list"));
    list->setMinimumWidth(300);
    list->setToolTip(tr("Стиль"));
    bar_layout->addWidget(list);
    applied = new QCheckBox(tr("Применённый"), central_widget);
    applied->setObjectName(QStringLiteral("applied"));
    applied->setToolTip(tr("Загрузить уже применённый стиль вместо составного"));
    bar_layout->addWidget(applied);
    load_btn = icon_button(central_widget, "load_btn", ":/svg/file_open.svg", tr("Загрузить"));
    bar_layout->addWidget(load_btn);
    save_btn = icon_button(central_widget, "save_btn", ":/svg/save.svg", tr("Сохранить"));
    bar_layout->addWidget(save_btn);
    sidelog_btn = icon_button(central_widget, "sidelog_btn", ":/svg/flowchart.svg", tr("Боковая информационная панель"));
    sidelog_btn->setCheckable(true);
    bar_layout->addWidget(sidelog_btn);
    bar_layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    main->addLayout(bar_layout);

    splitter = new QSplitter(Qt::Horizontal, central_widget);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(4);
    splitter->setLineWidth(4);
    splitter->setChildrenCollapsible(false);
    editor = new QPlainTextEdit(splitter);
    editor->setObjectName(QStringLiteral("editor"));
    editor->setFrameShadow(QFrame::Plain);
    sidelog = new QTextBrowser(splitter);
    sidelog->setObjectName(QStringLiteral("sidelog"));
    sidelog->setFrameShadow(QFrame::Plain);
    sidelog->setMinimumWidth(320);
    sidelog->setOpenLinks(false);
    splitter->addWidget(editor);
    splitter->addWidget(sidelog);
    main->addWidget(splitter, 1);
    setCentralWidget(central_widget);

    auto* menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 800, 30));
    setMenuBar(menubar);
    auto* statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);

    setWindowTitle(tr("Редактор стилей"));
}

QUrl VStyleEditor::link(const QString& action, const QString& identifier)
{
    QUrl url(QStringLiteral("vl://styling"));
    url.setPath(QStringLiteral("/%1/").arg(action), QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ident"), identifier);
    url.setQuery(query);
    return url;
}

void VStyleEditor::fill_list(bool targets)
{
    list->clear();
    QStringList identifiers = targets ? registry->targets() : registry->stylesheets();
    identifiers.sort(Qt::CaseSensitive);
    list->addItems(identifiers);
    save_btn->setEnabled(!targets);
    applied->setEnabled(targets);
}

void VStyleEditor::on_type_currentIndexChanged(int index)
{
    fill_list(index > 0);
    sidelog_btn->setEnabled(index > 0);
}

void VStyleEditor::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // The list follows the source box, so loading and saving act on what it shows.
    fill_list(type->currentIndex() > 0);
    sidelog_btn->setEnabled(type->currentIndex() > 0);
}

void VStyleEditor::on_load_btn_clicked()
{
    const QString identifier = list->currentText();
    if (type->currentIndex() <= 0)
        editor->setPlainText(registry->stylesheet(identifier));
    else
        editor->setPlainText(registry->style(identifier, applied->isChecked()));
}

void VStyleEditor::on_save_btn_clicked()
{
    const QString identifier = list->currentText();
    if (type->currentIndex() <= 0) {
        const QString text = editor->toPlainText();
        if (registry->update_stylesheet(identifier, text) == styling::facility::update_error::too_large) {
            widgets::dialog_runners::run_message(
                this, QMessageBox::Warning, tr("Редактор стилей"),
                tr("Таблица стилей \"%1\" не сохранена: после подстановки констант она заняла бы больше %L2 "
                   "символов. Окна сохраняют прежнее оформление.")
                    .arg(identifier)
                    .arg(styling::parser::max_expanded_length));
        }
    } else
        registry->update_target(identifier, editor->toPlainText());
}

void VStyleEditor::on_sidelog_btn_toggled(bool checked)
{
    if (checked) {
        show_analysis(list->currentText());
        return;
    }
    sidelog->clear();
    sidelog->hide();
}

void VStyleEditor::on_list_currentIndexChanged(int)
{
    if (type->currentIndex() > 0 && sidelog->isVisible())
        show_analysis(list->currentText());
}

void VStyleEditor::show_analysis(const QString& identifier)
{
    QStringList lines;
    format_tree(registry->analyze(identifier), lines, 0);
    const QString tree = lines.join(QLatin1Char('\n'));
    sidelog->show();
    if (tree.isEmpty()) {
        sidelog->setHtml(QStringLiteral("<div class='header'>%1</div>").arg(tr("Нет результатов")));
        return;
    }
    QStringList links{
        QStringLiteral("<a href='%1'>%2</a>").arg(link(QStringLiteral("refresh"), identifier).toString(), tr("Обновить"))};
    if (registry->modal(identifier))
        links << QStringLiteral("<a href='%1'>%2</a>")
                     .arg(link(QStringLiteral("modality"), identifier).toString(), tr("Снять модальность"));
    const QString header = tr("Анализ \"%1\":").arg(identifier.toHtmlEscaped());
    sidelog->setHtml(QStringLiteral("<div class='header'>%1</div><div id='menu'>%2</div>"
                                    "<div style=\"white-space: pre;\">%3</div>")
                         .arg(header, links.join(QStringLiteral(", ")), tree));
}

void VStyleEditor::format_tree(const QList<styling::facility::analyze_record>& records, QStringList& lines, int depth)
{
    for (const auto& record : records) {
        const bool named = !record.object_name.isEmpty();
        const QString kind = record.layout ? QStringLiteral("layout")
                                           : (record.spacer ? QStringLiteral("spacer") : QStringLiteral("widget"));
        lines << QStringLiteral("%1<span class='%2'>%3</span> (<span class='class'>%4</span>, <span class='type'>%5</span>)")
                     .arg(QString(depth * 4, QLatin1Char(' ')), named ? QStringLiteral("name") : QStringLiteral("noname"),
                          named ? record.object_name.toHtmlEscaped() : QStringLiteral("[no name]"),
                          record.class_name.toHtmlEscaped(), kind);
        if (!record.children.isEmpty())
            format_tree(record.children, lines, depth + 1);
    }
}

void VStyleEditor::on_sidelog_anchorClicked(const QUrl& clicked)
{
    if (clicked.scheme() != QLatin1String("vl") || clicked.host(QUrl::FullyDecoded) != QLatin1String("styling"))
        return;
    const QString action = clicked.path(QUrl::FullyDecoded).remove(QLatin1Char('/'));
    const QString identifier = QUrlQuery(clicked).queryItemValue(QStringLiteral("ident"), QUrl::FullyDecoded);
    if (action == QLatin1String("modality"))
        registry->set_modal(identifier, Qt::NonModal);
    else if (action == QLatin1String("refresh"))
        show_analysis(identifier);
}

} // namespace debug
