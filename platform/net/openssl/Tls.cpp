// OpenSSL is opened on the first secure connection, not linked: most games never make one, and
// every start would load and relocate it.
#include "platform/net/Tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <mutex>

#include "platform/os/SharedLibrary.h"

namespace {

// Read as each client is made, so a change affects later clients only.
std::string s_testAuthority;

// The entry points this backend calls (libssl's and, through it, libcrypto's); set once.
struct OpenSslApi {
    // decltype takes each signature from the OpenSSL headers without creating a link dependency. A
    // new entry needs a field here and a find line in LoadOpenSsl.
    decltype(&ERR_get_error) err_get_error = nullptr;
    decltype(&ERR_error_string_n) err_error_string_n = nullptr;
    decltype(&ERR_clear_error) err_clear_error = nullptr;
    decltype(&X509_verify_cert_error_string) x509_verify_cert_error_string = nullptr;
    decltype(&X509_VERIFY_PARAM_set_hostflags) param_set_hostflags = nullptr;
    decltype(&X509_VERIFY_PARAM_set1_ip_asc) param_set1_ip_asc = nullptr;
    decltype(&X509_VERIFY_PARAM_set1_host) param_set1_host = nullptr;
    decltype(&TLS_client_method) tls_client_method = nullptr;
    decltype(&SSL_CTX_new) ctx_new = nullptr;
    decltype(&SSL_CTX_free) ctx_free = nullptr;
    decltype(&SSL_CTX_ctrl) ctx_ctrl = nullptr;
    decltype(&SSL_CTX_set_default_verify_paths) ctx_set_default_verify_paths = nullptr;
    decltype(&SSL_CTX_load_verify_locations) ctx_load_verify_locations = nullptr;
    decltype(&SSL_CTX_set_verify) ctx_set_verify = nullptr;
    decltype(&SSL_new) ssl_new = nullptr;
    decltype(&SSL_free) ssl_free = nullptr;
    decltype(&SSL_ctrl) ssl_ctrl = nullptr;
    decltype(&SSL_get0_param) get0_param = nullptr;
    decltype(&SSL_set_fd) set_fd = nullptr;
    decltype(&SSL_connect) connect = nullptr;
    decltype(&SSL_get_error) get_error = nullptr;
    decltype(&SSL_get_verify_result) get_verify_result = nullptr;
    decltype(&SSL_read) read = nullptr;
    decltype(&SSL_write) write = nullptr;
};
// All null until LoadOpenSsl succeeds, so nothing may call through it before OpenSslLoaded has
// answered true.
OpenSslApi s_ssl;

// All or nothing: the entries are gathered in a local table and copied to s_ssl only when every
// one was found, so a partly filled table is never in use.
bool LoadOpenSsl()
{
    void* library = os::OpenSharedLibrary("libssl.so.3", nullptr);
    if (!library) return false;
    OpenSslApi api;
    auto find = [library](const char* name, auto* entry) { return os::FindSharedLibraryFunction(library, name, entry); };
    const bool all = find("ERR_get_error", &api.err_get_error) &&
                     find("ERR_error_string_n", &api.err_error_string_n) &&
                     find("ERR_clear_error", &api.err_clear_error) &&
                     find("X509_verify_cert_error_string", &api.x509_verify_cert_error_string) &&
                     find("X509_VERIFY_PARAM_set_hostflags", &api.param_set_hostflags) &&
                     find("X509_VERIFY_PARAM_set1_ip_asc", &api.param_set1_ip_asc) &&
                     find("X509_VERIFY_PARAM_set1_host", &api.param_set1_host) &&
                     find("TLS_client_method", &api.tls_client_method) &&
                     find("SSL_CTX_new", &api.ctx_new) &&
                     find("SSL_CTX_free", &api.ctx_free) &&
                     find("SSL_CTX_ctrl", &api.ctx_ctrl) &&
                     find("SSL_CTX_set_default_verify_paths", &api.ctx_set_default_verify_paths) &&
                     find("SSL_CTX_load_verify_locations", &api.ctx_load_verify_locations) &&
                     find("SSL_CTX_set_verify", &api.ctx_set_verify) &&
                     find("SSL_new", &api.ssl_new) &&
                     find("SSL_free", &api.ssl_free) &&
                     find("SSL_ctrl", &api.ssl_ctrl) &&
                     find("SSL_get0_param", &api.get0_param) &&
                     find("SSL_set_fd", &api.set_fd) &&
                     find("SSL_connect", &api.connect) &&
                     find("SSL_get_error", &api.get_error) &&
                     find("SSL_get_verify_result", &api.get_verify_result) &&
                     find("SSL_read", &api.read) &&
                     find("SSL_write", &api.write);
    if (!all) {
        os::CloseSharedLibrary(library);
        return false;
    }
    // Kept open for the rest of the process: clients live as long as their connections.
    s_ssl = api;
    return true;
}

// The first caller loads the library while others arriving meanwhile wait in call_once. A failure
// is remembered too: later calls answer false without trying again.
bool OpenSslLoaded()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = LoadOpenSsl(); });
    return loaded;
}

// Reports the oldest error in this thread's OpenSSL queue, usually the cause of those after it.
// The rest is cleared, since SSL_get_error also looks at the queue and a leftover could spoil the
// verdict on a later call. With an empty queue the text is just what.
std::string LastError(const char* what)
{
    std::string text = what;
    const unsigned long code = s_ssl.err_get_error();
    if (code != 0) {
        char detail[256];
        s_ssl.err_error_string_n(code, detail, sizeof detail);
        text += ": ";
        text += detail;
    }
    s_ssl.err_clear_error();
    return text;
}

// Owns the SSL object and a context made for it alone. The socket is not owned: SSL_set_fd leaves
// closing it to the caller.
class OpenSslClient final : public NetTlsClient {
public:
    OpenSslClient(SSL_CTX* context, SSL* ssl) : m_context(context), m_ssl(ssl) {}
    ~OpenSslClient() override
    {
        // The SSL object holds its own reference to the context, so both have to be released.
        s_ssl.ssl_free(m_ssl);
        s_ssl.ctx_free(m_context);
    }

    int Handshake() override
    {
        const int result = s_ssl.connect(m_ssl);
        if (result == 1) return 1;
        // Has to follow the connect directly, on the same thread and with its result, because it
        // judges by the error queue that call left behind.
        const int error = s_ssl.get_error(m_ssl, result);
        // Set anew on each unfinished round, as a handshake can switch between waiting to read and
        // waiting to write.
        m_wantsWrite = error == SSL_ERROR_WANT_WRITE;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
        // A failed certificate check has its own code, which names the reason more clearly than
        // the general handshake error.
        const long verify = s_ssl.get_verify_result(m_ssl);
        m_error = verify != X509_V_OK ? std::string("certificate rejected: ") + s_ssl.x509_verify_cert_error_string(verify)
                                      : LastError("TLS handshake failed");
        return -1;
    }
    bool WantsWrite() const override { return m_wantsWrite; }

    int Send(const void* data, int length) override
    {
        // OpenSSL leaves a write of zero bytes undefined, so none is passed on. After
        // kNetTlsWouldBlock the same data and length must be given again, because no mode that
        // relaxes this is set.
        if (length <= 0) return 0;
        return Finish(s_ssl.write(m_ssl, data, length), "TLS write failed");
    }
    // OpenSSL may hold decrypted bytes that no longer show as readable on the socket, so read
    // until kNetTlsWouldBlock before waiting on it.
    int Recv(void* data, int length) override { return Finish(s_ssl.read(m_ssl, data, length), "TLS read failed"); }
    const std::string& Error() const override { return m_error; }

private:
    // Turns an SSL_read or SSL_write result into the answers of NetTlsClient. Both waiting cases
    // give the same code and leave m_wantsWrite alone, so WantsWrite speaks for the handshake
    // only.
    int Finish(int result, const char* what)
    {
        if (result > 0) return result;
        switch (s_ssl.get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return kNetTlsWouldBlock;
        // The peer ended the TLS session properly. A connection that just breaks off falls to the
        // default case and counts as a failure.
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            m_error = LastError(what);
            return -1;
        }
    }

    SSL_CTX* m_context;
    SSL* m_ssl;
    bool m_wantsWrite = false;
    std::string m_error;
};

}  // namespace

// Only prepares the connection; nothing is sent until the first Handshake. Each early return frees
// what was made so far, and after the last line the client owns both objects.
std::unique_ptr<NetTlsClient> NetTls_NewClient(int handle, const char* host)
{
    if (!OpenSslLoaded()) return nullptr;
    SSL_CTX* context = s_ssl.ctx_new(s_ssl.tls_client_method());
    if (!context) return nullptr;
    // SSL_CTX_set_min_proto_version, a macro over SSL_CTX_ctrl.
    s_ssl.ctx_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    s_ssl.ctx_set_default_verify_paths(context);
    if (!s_testAuthority.empty()) s_ssl.ctx_load_verify_locations(context, s_testAuthority.c_str(), nullptr);
    // With this a handshake fails when the server's chain leads to no known authority; by default
    // an OpenSSL client would carry on. That also covers the case where no authorities could be
    // loaded above.
    s_ssl.ctx_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // The SSL object copies the context's settings as it is made, so they all have to be in place
    // by now.
    SSL* ssl = s_ssl.ssl_new(context);
    if (!ssl) {
        s_ssl.ctx_free(context);
        return nullptr;
    }
    // An address is checked against the certificate's addresses; a name is sent (SNI) and checked.
    in_addr address{};
    // Belongs to the SSL object and must not be freed here.
    X509_VERIFY_PARAM* param = s_ssl.get0_param(ssl);
    // A certificate name with a wildcard inside a label, such as w*.host, does not match; a whole
    // label, as in *.host, still does.
    s_ssl.param_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // SSL_set_tlsext_host_name, a macro over SSL_ctrl.
    auto sendName = [&] {
        return s_ssl.ssl_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host)) == 1;
    };
    const bool checked = inet_pton(AF_INET, host, &address) == 1
                             ? s_ssl.param_set1_ip_asc(param, host) == 1
                             : sendName() && s_ssl.param_set1_host(param, host, 0) == 1;
    if (!checked || s_ssl.set_fd(ssl, handle) != 1) {
        s_ssl.ssl_free(ssl);
        s_ssl.ctx_free(context);
        return nullptr;
    }
    return std::make_unique<OpenSslClient>(context, ssl);
}

void NetTls_SetTestAuthority(const std::string& pemFile) { s_testAuthority = pemFile; }
