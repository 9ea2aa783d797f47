#include "upload_support.h"

#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>

namespace upload_test {

namespace {

bool run(const QString& program, const QStringList& arguments, QByteArray* out, QString& error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(testsupport::process_deadline_ms)
        || !process.waitForFinished(testsupport::process_deadline_ms) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        }
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

} // namespace

int start_listener(testsupport::test_server& server, const testsupport::tls_files* files)
{
    QJsonObject request;
    if (files)
        request = QJsonObject{{"tls", true}, {"cert", files->cert}, {"key", files->key}};
    const auto reply = server.post(QStringLiteral("/_control/upload/start"), QJsonDocument(request).toJson(),
                                   "application/json");
    return reply.json().value(QStringLiteral("port")).toInt();
}

bool set_mode(testsupport::test_server& server, const mode& m)
{
    const QJsonObject request{{"answer", QString::fromUtf8(m.answer)}, {"silent", m.silent},
                              {"read_body", m.read_body},         {"close", m.close},
                              {"folder", m.folder}};
    return server.post(QStringLiteral("/_control/upload/mode"), QJsonDocument(request).toJson(), "application/json")
        .json()
        .value(QStringLiteral("ok"))
        .toBool();
}

QList<upload> uploads(testsupport::test_server& server)
{
    QList<upload> out;
    for (const QJsonValue& v : server.get(QStringLiteral("/_control/upload")).json().value("connections").toArray()) {
        const QJsonObject o = v.toObject();
        upload u;
        u.id = o.value("id").toInt();
        u.head = o.value("head").toString().toUtf8();
        u.body_file = o.value("body_file").toString();
        u.body_size = qint64(o.value("body_size").toDouble());
        u.open = o.value("open").toBool();
        out << u;
    }
    return out;
}

bool make_ca_certificate(const QString& dir, QString& ca_file, testsupport::tls_files& files, QString& error)
{
    ca_file = dir + QStringLiteral("/ca.pem");
    const QString ca_key = dir + QStringLiteral("/ca-key.pem");
    const QString request = dir + QStringLiteral("/server.csr");
    const QString extensions = dir + QStringLiteral("/server.ext");
    files.cert = dir + QStringLiteral("/server.pem");
    files.key = dir + QStringLiteral("/server-key.pem");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0) {
        error = QStringLiteral("cannot write ") + extensions;
        return false;
    }
    ext.close();
    const QString openssl = QStringLiteral("openssl");
    return run(openssl,
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_file, "-days", "2",
                "-subj", "/CN=Velunar Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"},
               nullptr, error)
           && run(openssl,
                  {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", files.key, "-out", request, "-subj",
                   "/CN=127.0.0.1"},
                  nullptr, error)
           && run(openssl,
                  {"x509", "-req", "-in", request, "-CA", ca_file, "-CAkey", ca_key, "-CAcreateserial", "-out",
                   files.cert, "-days", "2", "-extfile", extensions},
                  nullptr, error);
}

QStringList top_boxes(const QByteArray& bytes)
{
    QStringList boxes;
    qint64 at = 0;
    while (at + 8 <= bytes.size()) {
        quint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        const QString type = QString::fromLatin1(bytes.mid(int(at) + 4, 4));
        if (size == 1 && at + 16 <= bytes.size())
            size = qFromBigEndian<quint64>(bytes.constData() + at + 8);
        if (size < 8)
            break;
        boxes << type;
        at += qint64(size);
    }
    return boxes;
}

int moov_samples(const QByteArray& bytes)
{
    const int moov = bytes.indexOf("moov");
    if (moov < 4)
        return -1;
    const int end = moov - 4 + int(qFromBigEndian<quint32>(bytes.constData() + moov - 4));
    int samples = 0;
    for (int at = bytes.indexOf("stsz", moov); at >= 0 && at < end; at = bytes.indexOf("stsz", at + 4)) {
        if (at + 16 <= bytes.size())
            samples += int(qFromBigEndian<quint32>(bytes.constData() + at + 12));
    }
    return samples;
}

QStringList probe_streams(const QString& file)
{
    QByteArray out;
    QString error;
    if (!run(QStringLiteral("ffprobe"),
             {"-v", "error", "-select_streams", "v", "-show_entries", "stream=codec_name,width,height", "-of",
              "csv=p=0", file},
             &out, error))
        return {error};
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<bool> probe_key_packets(const QString& file)
{
    QByteArray out;
    QString error;
    QList<bool> keys;
    if (!run(QStringLiteral("ffprobe"),
             {"-v", "error", "-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv=p=0", file}, &out,
             error))
        return keys;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        keys << line.trimmed().startsWith(QLatin1Char('K'));
    return keys;
}

} // namespace upload_test
