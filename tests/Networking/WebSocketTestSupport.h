#pragma once
// Shared by the WebSocket tests: helper programs run beside the test (the python peer, curl,
// openssl), WebSocket frames and upgrade requests as an in-test peer writes them, and a fixture
// that puts the WebSocket settings back.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/net/Tls.h"
#include "runner/Networking/WebSocketClient.h"
#include "runner/Networking/WebSocket_Frames.h"
#include "tests/Networking/SocketTestSupport.h"
#include "tests/TestSupport/ChildProcess.h"

namespace sockettest {

// A program running beside the test, its standard output read without blocking; it is ended
// when this goes.
class Helper {
public:
    Helper(const std::string& program, const std::vector<std::string>& args)
    {
        int out[2];
        if (pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            close(out[0]);
            ExecProgram(program, args);
        }
        close(out[1]);
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~Helper()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Everything printed so far.
    const std::string& Output()
    {
        char chunk[4096];
        ssize_t got;
        while (m_out >= 0 && (got = read(m_out, chunk, sizeof chunk)) > 0) m_text.append(chunk, static_cast<size_t>(got));
        return m_text;
    }
    bool Printed(const std::string& text) { return Output().find(text) != std::string::npos; }
    // The number after "port " once it is printed, else 0.
    uint16_t Port()
    {
        const size_t at = Output().find("port ");
        return at == std::string::npos || m_text.find('\n', at) == std::string::npos
                   ? 0
                   : static_cast<uint16_t>(std::atoi(m_text.c_str() + at + 5));
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

inline std::string PeerScript()
{
    if (const char* dir = std::getenv("PRISMVALE_TEST_DATA")) return std::string(dir) + "/Networking/websocket_peer.py";
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/websocket_peer.py";
}

// Debian's interpreter, which has python3-websockets, whatever python3 comes first on PATH.
constexpr const char* kPython = "/usr/bin/python3";

inline std::unique_ptr<Helper> PythonPeer(const std::vector<std::string>& args)
{
    std::vector<std::string> all{PeerScript()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Helper>(kPython, all);
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A frame as a client writes it: masked with the key unless key is null.
inline std::string ClientFrame(uint8_t first, const std::string& payload, const uint8_t* key = nullptr,
                               uint64_t declaredLength = UINT64_MAX)
{
    const uint64_t length = declaredLength == UINT64_MAX ? payload.size() : declaredLength;
    std::string out(1, static_cast<char>(first));
    const uint8_t maskBit = key ? 0x80 : 0;
    if (length <= 125) {
        out += static_cast<char>(maskBit | length);
    } else if (length < 65536) {
        out += static_cast<char>(maskBit | 126);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length);
    } else {
        out += static_cast<char>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
    }
    std::string body = payload;
    if (key) {
        out.append(reinterpret_cast<const char*>(key), 4);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ key[i % 4]);
    }
    return out + body;
}

inline const uint8_t kTestMask[4] = {0x37, 0xfa, 0x21, 0x3d};

inline std::string UpgradeRequest(const std::string& headers)
{
    return "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

inline const std::string kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";
inline const std::string kGoodHeaders = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + kSampleKey +
                                        "\r\nSec-WebSocket-Version: 13\r\n";

// Bytes up to and including the first blank line (or whatever came before the end).
inline std::string ReadHead(const Peer& peer)
{
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const std::string c = peer.Read(1);
        if (c.empty()) break;
        head += c;
    }
    return head;
}

class WebSocketTest : public SocketTest {
protected:
    void TearDown() override
    {
        SocketTest::TearDown();
        g_WebSocketMaxMessageSize = kWebSocketDefaultMaxMessageSize;
        NetTls_SetTestAuthority("");
    }

    // Frames until the condition holds, for peers in other processes: up to 10 s of real time.
    bool PumpFor(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // A runner server of kind ws on a free port.
    int32_t WsServer(bool raw, uint16_t* port)
    {
        *port = FreePort();
        return Network_CreateServer(eSocketType_ws, *port, 8, raw);
    }
    // An in-test client that has completed the upgrade with a runner ws server.
    Peer UpgradedPeer(uint16_t port)
    {
        Peer peer = Connect(port);
        peer.Write(UpgradeRequest(kGoodHeaders));
        EXPECT_TRUE(PumpUntil([&] { return peer.Ready(); }));
        EXPECT_NE(std::string::npos, ReadHead(peer).find(" 101 "));
        return peer;
    }
    bool Logged(const std::string& text) { return log.text.find(text) != std::string::npos; }
};

}  // namespace sockettest
