#pragma once
// The local HTTP peer (http_peer.py beside this file) as a child process on an ephemeral port
// of 127.0.0.1, a test CA made with the openssl command line for its TLS form, and the entries
// of the event maps its answers end in.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "runner/Platform/Mutex.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

extern char** environ;

namespace httptest {

inline std::string PeerScript()
{
    if (const char* dir = std::getenv("PRISMVALE_TEST_DATA")) return std::string(dir) + "/IO/http_peer.py";
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/http_peer.py";
}

// A map's entries as text, numbers as integers; none for a missing map.
inline std::map<std::string, std::string> MapEntries(int32_t mapIndex)
{
    std::map<std::string, std::string> out;
    ScopedLock hold(DsMutex());
    CDS_Map* map = g_DsMaps.Get(mapIndex);
    for (RValue* key = map ? map->FindFirst() : nullptr; key; key = map->FindNext(key)) {
        const RValue& v = map->Find(key)->value;
        out[RValue_GetStringOrEmpty(key)] = RValue_GetKind(&v) == KIND_STRING
                                                ? RValue_GetStringOrEmpty(&v)
                                                : std::to_string(static_cast<long long>(RValue_ToReal(&v)));
    }
    return out;
}

inline std::string MakeTempDir()
{
    char pattern[] = "/tmp/prismvale_http_XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A CA and a certificate for 127.0.0.1 signed by it, in folder: ca.pem, server.pem, server.key.
inline bool MakeTestCa(const std::string& folder)
{
    const std::string d = "'" + folder + "'";
    return Shell("cd " + d +
                 " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
                 " -out ca.pem -days 2 -subj /CN=PrismvaleTestCA" +
                 " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
                 " -out server.csr -subj /CN=127.0.0.1" +
                 " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.txt" +
                 " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                 " -out server.pem -days 2 -extfile san.txt");
}

class Peer {
public:
    // Serves files of folder under /file/; with cert and key it speaks TLS.
    explicit Peer(const std::string& folder, const std::string& cert = "", const std::string& key = "")
    {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"/usr/bin/python3", PeerScript(), folder};
        if (!cert.empty()) args.insert(args.end(), {cert, key});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (!spawned) {
            m_pid = -1;
            close(out[0]);
            return;
        }
        FILE* in = fdopen(out[0], "r");
        int port = 0;
        if (in && std::fscanf(in, "%d", &port) == 1) m_port = port;
        if (in) std::fclose(in);
    }
    ~Peer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path, const char* scheme = "http") const
    {
        return std::string(scheme).append("://127.0.0.1:").append(std::to_string(m_port)).append(path);
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace httptest
