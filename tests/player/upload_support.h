// The test server's upload listener (a second loopback port, plain or TLS) seen from
// the tests, a test certificate authority made with openssl, and what ffprobe and a
// box walk tell about a stored MP4 body.
#pragma once

#include "support/test_server.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace upload_test {

// One upload connection as the listener recorded it.
struct upload {
    int id = 0;
    QByteArray head;       // up to and including the empty line
    QString body_file;     // empty without a folder
    qint64 body_size = 0;
    bool open = false;
};

// Starts (or restarts) the listener, with TLS when files is given; its port, 0 on failure.
int start_listener(testsupport::test_server& server, const testsupport::tls_files* files = nullptr);
// How the next connections are answered: answer after the head (default 100 Continue),
// silent, no reading after the head, closed after the head; bodies into folder.
struct mode {
    QByteArray answer = "HTTP/1.1 100 Continue\r\n\r\n";
    bool silent = false;
    bool read_body = true;
    bool close = false;
    QString folder;
};
bool set_mode(testsupport::test_server& server, const mode& m);
QList<upload> uploads(testsupport::test_server& server);

// A CA (ca.pem) and a certificate for 127.0.0.1 signed by it, in dir.
bool make_ca_certificate(const QString& dir, QString& ca_file, testsupport::tls_files& files, QString& error);

// The top-level MP4 boxes of a file, in order ("ftyp", "moov", "moof", "mdat", ...).
QStringList top_boxes(const QByteArray& bytes);
// Number of samples the movie box's tables list (0 for an empty moov), -1 without one.
int moov_samples(const QByteArray& bytes);

// ffprobe on a file: "codec_name,width,height" of each video stream, and the key-frame
// flags of its video packets in order.
QStringList probe_streams(const QString& file);
QList<bool> probe_key_packets(const QString& file);

} // namespace upload_test
