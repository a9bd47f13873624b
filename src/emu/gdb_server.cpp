// The socket to gdb and what the server answers while the core is stopped.
#include "emu/gdb_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "emu/gdb_packets.h"

namespace tarnwick::emu {

namespace {

// Announced in qSupported (hex): gdb sizes its requests to it. Replies may be as long.
constexpr std::uint32_t kPacketSize = 0x4000;
constexpr std::string_view kSupported = "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;vContSupported+";

std::string Endpoint(const std::string& host, std::uint16_t port) {
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}

std::string TwoHexDigits(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

std::string StopReply(GdbTarget& target, GdbSignal signal) {
    // The pc comes along so that gdb need not ask for it on every step.
    return "T" + TwoHexDigits(static_cast<int>(signal)) + "thread:1;0f:" + *GdbRegisterHex(target, 15) + ";";
}

// m: what can be read from the start, or E01 when not even the first byte can; gdb asks
// for whole blocks around the pc and the stack, which may run past the memory there is.
std::string ReadMemoryReply(GdbTarget& target, std::string_view arguments) {
    const auto range = GdbParseMemoryRange(arguments);
    if (!range) return "E01";
    std::uint64_t length = std::min<std::uint64_t>(range->length, (kPacketSize - 16) / 2);
    length = std::min<std::uint64_t>(length, 0x1'0000'0000ull - range->address);
    std::vector<std::uint8_t> bytes(length);
    const auto size = static_cast<std::uint32_t>(length);
    if (size == 0 || target.ReadMemory(range->address, bytes.data(), size)) return GdbHex(bytes.data(), size);
    std::uint32_t readable = 0;
    while (readable < size && target.ReadMemory(range->address + readable, &bytes[readable], 1)) ++readable;
    return readable == 0 ? "E01" : GdbHex(bytes.data(), readable);
}

std::string WriteMemoryReply(GdbTarget& target, std::string_view packet) {
    const auto write = GdbParseMemoryWrite(packet);
    if (!write) return "E01";
    // X with no data is how gdb finds out whether binary writes are understood.
    if (write->bytes.empty()) return "OK";
    const auto size = static_cast<std::uint32_t>(write->bytes.size());
    return target.WriteMemory(write->address, write->bytes.data(), size) ? "OK" : "E01";
}

std::string BreakpointReply(std::set<std::uint32_t>& breakpoints, std::string_view packet) {
    const auto request = GdbParseBreakpoint(packet);
    if (!request) return "E01";
    if (request->type > 1) return "";  // watchpoints: gdb is told there are none
    // Thumb code: the bit gdb may leave on an address does not change where the code is.
    const std::uint32_t address = request->address & ~1u;
    if (request->insert)
        breakpoints.insert(address);
    else
        breakpoints.erase(address);
    return "OK";
}

std::string RegisterReply(GdbTarget& target, std::string_view packet) {
    if (packet.front() == 'p') {
        const auto n = GdbParseHexNumber(packet.substr(1));
        const auto hex = n ? GdbRegisterHex(target, static_cast<int>(std::min<std::uint32_t>(*n, 1000))) : std::nullopt;
        return hex ? *hex : "E01";
    }
    const std::size_t equals = packet.find('=');
    if (equals == std::string_view::npos) return "E01";
    const auto n = GdbParseHexNumber(packet.substr(1, equals - 1));
    if (!n ||
        !GdbSetRegisterHex(target, static_cast<int>(std::min<std::uint32_t>(*n, 1000)), packet.substr(equals + 1)))
        return "E01";
    return "OK";
}

std::string QueryReply(GdbTarget& target, std::string_view packet) {
    if (packet.starts_with("qSupported")) return std::string(kSupported);
    if (packet == "qAttached" || packet.starts_with("qAttached:")) return "1";  // so quitting gdb detaches
    if (packet == "qC") return "QC1";
    if (packet == "qfThreadInfo") return "m1";
    if (packet == "qsThreadInfo") return "l";
    if (packet.starts_with("qSymbol")) return "OK";
    if (packet.starts_with("qXfer:")) {
        const auto read = GdbParseXferRead(packet);
        if (!read || read->object != "features") return "";
        if (read->annex != "target.xml") return "E00";
        return GdbXferChunk(GdbTargetXml(target.HasFpu()), read->offset, read->length);
    }
    // qOffsets among them: the symbols' offset is given with the file gdb loads.
    return "";
}

}  // namespace

// The one gdb connected, and where the conversation with it stands.
struct GdbServer::Connection {
    int fd = -1;
    GdbPacketReader reader;
    bool acks = true;      // until QStartNoAckMode
    bool resumed = false;  // gdb waits for a stop reply to the packet that let the core go
    std::string lastFrame;

    ~Connection() { Close(); }

    // false: the connection broke.
    bool SendRaw(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    bool Send(std::string_view payload) {
        lastFrame = GdbFrame(payload);
        return SendRaw(lastFrame);
    }

    // Reads what has come (waiting for something when `wait`): 1 something was read, 0
    // nothing has come, -1 gdb closed the connection or it broke.
    int Fill(bool wait) {
        char bytes[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, bytes, sizeof bytes, wait ? 0 : MSG_DONTWAIT);
            if (got > 0) {
                reader.Append(std::string_view(bytes, static_cast<std::size_t>(got)));
                return 1;
            }
            if (got == 0) return -1;
            if (errno == EINTR) continue;
            if (!wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            return -1;
        }
    }

    // The next input, waiting for it; nullopt when the connection has ended.
    std::optional<GdbInput> Wait() {
        for (;;) {
            if (auto input = reader.Next()) return input;
            if (Fill(true) < 0) return std::nullopt;
        }
    }

    void Close() {
        if (fd < 0) return;
        // gdb closes its end on the last reply (W, X, OK to D); closing first with its '+'
        // still unread would reset the connection, and a reset may lose that reply. So
        // wait for its end a little, never long: a gdb that hangs must not hold the run.
        ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd readable{fd, POLLIN, 0};
            const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char discarded[256];
            const ssize_t got = ::recv(fd, discarded, sizeof discarded, 0);
            if (got <= 0 && !(got < 0 && errno == EINTR)) break;
        }
        ::close(fd);
        fd = -1;
    }
};

GdbServer::GdbServer(const std::string& host, std::uint16_t port) : host_(host) {
    const std::string where = Endpoint(host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only the address the user named: no name service behind it, except for localhost.
    hints.ai_flags = AI_NUMERICSERV | (host == "localhost" ? 0 : AI_NUMERICHOST);
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); error != 0)
        throw GdbServerError("cannot listen on " + where + ": " + ::gai_strerror(error));
    int error = 0;
    for (const addrinfo* address = found; address && listener_ < 0; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // A port gdb used a moment ago (TIME_WAIT) can be taken again at once.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0 && ::listen(fd, 1) == 0) {
            listener_ = fd;
        } else {
            error = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listener_ < 0) throw GdbServerError("cannot listen on " + where + ": " + std::strerror(error));
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

GdbServer::~GdbServer() {
    connection_.reset();
    if (listener_ >= 0) ::close(listener_);
}

std::uint16_t GdbServer::Port() const { return port_; }

std::string GdbServer::Host() const { return host_; }

void GdbServer::Accept() {
    if (listener_ < 0) throw GdbServerError("gdb has connected to " + Endpoint(host_, port_) + " already");
    int fd;
    do fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw GdbServerError("cannot accept gdb on " + Endpoint(host_, port_) + ": " + std::strerror(errno));
    ::close(listener_);
    listener_ = -1;
    // Packets are small and each waits for its answer: no waiting to fill a segment.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connection_ = std::make_unique<Connection>();
    connection_->fd = fd;
}

GdbResume GdbServer::Stopped(GdbTarget& target, GdbSignal signal) {
    if (!connection_) return GdbResume::Detach;
    Connection& connection = *connection_;
    // The end of the session: the core goes on (Detach) or ends (Kill) without gdb.
    const auto end = [this](GdbResume how) {
        connection_.reset();
        breakpoints_.clear();
        return how;
    };
    // The first stop is told when gdb asks ('?'); the others answer gdb's c, s or vCont.
    if (connection.resumed) {
        connection.resumed = false;
        if (!connection.Send(StopReply(target, signal))) return end(GdbResume::Detach);
    }
    for (;;) {
        const std::optional<GdbInput> input = connection.Wait();
        if (!input) return end(GdbResume::Detach);
        switch (input->kind) {
            case GdbInput::Kind::Packet: break;
            case GdbInput::Kind::Ack:
            case GdbInput::Kind::Interrupt: continue;  // a Ctrl-C that came late: stopped already
            case GdbInput::Kind::Nack:
                if (connection.acks && !connection.SendRaw(connection.lastFrame)) return end(GdbResume::Detach);
                continue;
            case GdbInput::Kind::BadChecksum:
                if (connection.acks && !connection.SendRaw("-")) return end(GdbResume::Detach);
                continue;
        }
        if (connection.acks && !connection.SendRaw("+")) return end(GdbResume::Detach);
        const std::string_view packet = input->payload;
        std::string reply;
        if (packet.empty()) {
            reply = "";
        } else if (packet == "?") {
            reply = StopReply(target, signal);
        } else if (packet == "g") {
            reply = GdbAllRegistersHex(target);
        } else if (packet.front() == 'G') {
            reply = GdbSetAllRegistersHex(target, packet.substr(1)) ? "OK" : "E01";
        } else if (packet.front() == 'p' || packet.front() == 'P') {
            reply = RegisterReply(target, packet);
        } else if (packet.front() == 'm') {
            reply = ReadMemoryReply(target, packet.substr(1));
        } else if (packet.front() == 'M' || packet.front() == 'X') {
            reply = WriteMemoryReply(target, packet);
        } else if (packet.front() == 'Z' || packet.front() == 'z') {
            reply = BreakpointReply(breakpoints_, packet);
        } else if (packet == "vCont?") {
            reply = kGdbVContActions;
        } else if (std::string_view("cCsS").find(packet.front()) != std::string_view::npos ||
                   packet.starts_with("vCont;")) {
            const auto request = GdbParseResume(packet);
            if (request) {
                if (request->address) target.SetCoreRegister(15, *request->address);
                connection.resumed = true;
                return request->how;
            }
            reply = "E01";
        } else if (packet.front() == 'D') {
            connection.Send("OK");
            return end(GdbResume::Detach);
        } else if (packet == "k") {
            return end(GdbResume::Kill);  // gdb waits for no reply
        } else if (packet.starts_with("vKill")) {
            connection.Send("OK");
            return end(GdbResume::Kill);
        } else if (packet.front() == 'H' || packet.front() == 'T') {
            reply = "OK";  // one thread: any thread gdb names is it
        } else if (packet == "QStartNoAckMode") {
            if (!connection.Send("OK")) return end(GdbResume::Detach);
            connection.acks = false;
            continue;
        } else if (packet.front() == 'q') {
            reply = QueryReply(target, packet);
        }
        if (!connection.Send(reply)) return end(GdbResume::Detach);
    }
}

bool GdbServer::InterruptRequested() {
    if (!connection_) return false;
    int state;
    while ((state = connection_->Fill(false)) > 0) {}
    if (connection_->reader.TakeInterrupt()) return true;
    if (state < 0) {
        // gdb went away: the core stops once more, and Stopped lets it go on alone.
        connection_.reset();
        breakpoints_.clear();
        return true;
    }
    return false;
}

void GdbServer::Exited(int exitCode) {
    if (connection_) connection_->Send("W" + TwoHexDigits(exitCode));
    connection_.reset();
    breakpoints_.clear();
}

void GdbServer::Terminated(GdbSignal signal) {
    if (connection_) connection_->Send("X" + TwoHexDigits(static_cast<int>(signal)));
    connection_.reset();
    breakpoints_.clear();
}

}  // namespace tarnwick::emu
