#include "widgets/VWebBrowserDialog.h"

#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

VWebBrowserDialog::VWebBrowserDialog(QWidget* parent)
    : QDialog(parent)
    , profile(new QWebEngineProfile(this))
    , web_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("VWebBrowserDialog"));
    web_view->setObjectName(QStringLiteral("view"));
    web_view->setPage(new QWebEnginePage(profile, web_view));
    web_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(web_view, 1);
    layout->addWidget(buttons);
}

VWebBrowserDialog::~VWebBrowserDialog()
{
    // The page must go before its profile.
    delete web_view;
}

int VWebBrowserDialog::openPage(const QString& title, const QUrl& url, bool post, const QString& form_data)
{
    setWindowTitle(title);
    if (post) {
        QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
        request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setPostData(form_data.toUtf8());
        web_view->load(request);
    } else {
        web_view->load(url);
    }
    setModal(true);
    showMaximized();
    return exec();
}
