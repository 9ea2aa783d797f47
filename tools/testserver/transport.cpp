#include "transport.h"

#include "packed_body.h"

#include <dirent.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace testserver {

namespace {

// Bodies that do not drip are written in pieces of this size.
constexpr size_t write_piece = 64 * 1024;

// The numeric address and port of a socket's end, as the HTTP library gives them.
bool address_of(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof(host), service, sizeof(service),
                    NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return false;
    ip = host;
    port = std::atoi(service);
    return true;
}

// The socket connected from the request's remote end to its local end; -1 when none is.
// The socket stays open meanwhile: its connection's thread is the caller.
int connection_socket(const httplib::Request& req)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        struct stat info;
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t local_len = sizeof(local);
        socklen_t peer_len = sizeof(peer);
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_len) != 0
            || getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
            continue;
        std::string local_ip;
        std::string peer_ip;
        int local_port = 0;
        int peer_port = 0;
        if (!address_of(local, local_len, local_ip, local_port) || !address_of(peer, peer_len, peer_ip, peer_port))
            continue;
        if (peer_ip == req.remote_addr && peer_port == req.remote_port && local_ip == req.local_addr
            && local_port == req.local_port) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(dir);
    return found;
}

int64_t epoch_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Notes bytes gone out, and the end, in the record (when there is one).
void note_sent(const std::shared_ptr<shaped_record>& record, uint64_t sent)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> guard(record->lock);
    record->sent = sent;
    if (record->mark_after > 0 && record->mark_ms == 0 && sent >= record->mark_after)
        record->mark_ms = epoch_ms();
}

void note_end(const std::shared_ptr<shaped_record>& record, bool complete)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> guard(record->lock);
    if (record->ended)
        return;
    record->ended = true;
    record->complete = complete;
    record->ended_ms = epoch_ms();
}

// The body as one gzip member (the rule's text, the generated one or the normal
// answer), announced by "Content-Encoding: gzip".
std::shared_ptr<const std::string> pack_body(httplib::Response& res, const body_shape& shape)
{
    res.set_header("Content-Encoding", "gzip");
    if (shape.generated)
        return gzip_generated(*shape.generated);
    return std::make_shared<const std::string>(gzip_text(res.body));
}

} // namespace

char generated_byte(uint64_t offset, uint64_t size)
{
    if (size >= 2 && offset == 0)
        return '[';
    if (size >= 2 && offset == size - 1)
        return ']';
    return ' ';
}

std::string generated_mp4_head(uint64_t size)
{
    std::string head("\0\0\0\x18" "ftypisom\0\0\x02\0" "isommp41" "\0\0\0\x08" "moov", 32);
    const uint64_t mdat = size > 32 ? size - 32 : 0;
    const auto put = [&head](uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            head += char((value >> (8 * i)) & 0xff);
    };
    if (mdat <= 0xffffffffULL) {
        put(mdat, 4);
        head += "mdat";
    } else {
        put(1, 4);
        head += "mdat";
        put(mdat, 8);
    }
    head.resize(static_cast<size_t>(std::min<uint64_t>(head.size(), size)));
    return head;
}

bool drop_connection(const httplib::Request& req, bool reset)
{
    const int fd = connection_socket(req);
    if (fd < 0)
        return false;
    if (reset) {
        const linger abort_on_close{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof(abort_on_close));
    } else {
        shutdown(fd, SHUT_RDWR);
    }
    // The HTTP library still owns the descriptor and closes it later: put an unconnected
    // socket in its place, which closes the connection's own now (with the RST when
    // lingering is off) and takes whatever the library still writes.
    const int stand_in = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (stand_in < 0)
        return false;
    const bool replaced = dup2(stand_in, fd) == fd;
    close(stand_in);
    return replaced;
}

void shape_body(httplib::Response& res, const body_shape& shape, const std::string& content_type, pause_fn pause)
{
    std::shared_ptr<const std::string> text;
    if (shape.packed) {
        text = pack_body(res, shape);
    } else if (!shape.generated) {
        auto taken = std::make_shared<std::string>();
        taken->swap(res.body);
        text = taken;
    }
    res.body.clear();
    res.headers.erase("Content-Type");
    res.headers.erase("Content-Length");
    const std::optional<uint64_t> generated = text ? std::nullopt : shape.generated;
    const uint64_t size = generated ? *generated : text->size();
    const uint64_t declared = shape.declared_length ? *shape.declared_length : size;
    const drip_pace drip = shape.drip;
    const std::shared_ptr<shaped_record> record = shape.record;
    const std::string mp4_head = generated && shape.mp4 ? generated_mp4_head(size) : std::string();
    const bool mp4 = generated && shape.mp4;
    if (record) {
        std::lock_guard<std::mutex> guard(record->lock);
        record->size = size;
        record->started_ms = epoch_ms();
    }

    // Writes the whole body in one call; true when the length sent was the real one.
    auto write_all = [text, generated, size, declared, drip, pause, record, mp4, mp4_head](httplib::DataSink& sink) {
        const size_t piece = drip.bytes > 0 ? static_cast<size_t>(drip.bytes) : write_piece;
        std::vector<char> buffer(piece);
        uint64_t sent = 0;
        while (sent < size) {
            if (!pause(sent > 0 && drip.bytes > 0 ? drip.every_ms : 0)) {
                note_end(record, false);
                return false;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(piece, size - sent));
            if (mp4) {
                for (size_t i = 0; i < n; ++i)
                    buffer[i] = sent + i < mp4_head.size() ? mp4_head[static_cast<size_t>(sent + i)] : '\0';
            } else if (generated) {
                for (size_t i = 0; i < n; ++i)
                    buffer[i] = generated_byte(sent + i, size);
            } else {
                std::copy_n(text->data() + sent, n, buffer.data());
            }
            if (!sink.write(buffer.data(), n)) {
                note_end(record, false);
                return false;
            }
            sent += n;
            note_sent(record, sent);
        }
        note_end(record, true);
        // A wrong length: the client is left to make what it can of the bytes sent.
        return declared == size;
    };

    if (shape.no_length) {
        res.set_content_provider(content_type, [write_all](size_t, httplib::DataSink& sink) {
            write_all(sink);
            return false;
        });
        return;
    }
    if (declared > 0) {
        res.set_content_provider(static_cast<size_t>(declared), content_type,
                                 [write_all](size_t, size_t, httplib::DataSink& sink) { return write_all(sink); });
        return;
    }
    // Length 0 declared: the library would send no body at all, so the header is set by
    // hand and the real body (if any) follows without a length of its own.
    res.set_header("Content-Length", "0");
    if (size == 0) {
        res.set_header("Content-Type", content_type);
        note_end(record, true);
        return;
    }
    res.set_content_provider(content_type, [write_all](size_t, httplib::DataSink& sink) {
        write_all(sink);
        return false;
    });
}

} // namespace testserver
