// A program that owns the clipboard for a test, as another program would: it offers
// text and, asked for it, hands over that many characters of it, or with "refuse"
// nothing at all, as the system ends a text too large to pass in time. It prints
// "ready" once it owns the clipboard and runs until it is ended.
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace {

class offered_text : public QMimeData
{
public:
    // The text is made once, as a program holds what it offers: a request is
    // answered as fast as the system takes it.
    explicit offered_text(qint64 characters)
        : characters(characters)
        , text(characters < 0 ? QString() : QString(int(characters), QLatin1Char('a')))
    {
    }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& format) const override { return format.startsWith(QLatin1String("text/plain")); }

protected:
    QVariant retrieveData(const QString& format, QVariant::Type) const override
    {
        // The system asks for the text under names of its own (UTF8_STRING, ...).
        if (characters < 0 || !format.startsWith(QLatin1String("text/plain")))
            return QVariant();
        return text;
    }

private:
    qint64 characters;
    QString text;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const qint64 characters = what == QLatin1String("refuse") ? -1 : what.toLongLong();
    app.clipboard()->setMimeData(new offered_text(characters));
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
