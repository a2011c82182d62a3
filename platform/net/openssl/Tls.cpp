#include "platform/net/Tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace {

std::string s_testAuthority;

std::string LastError(const char* what)
{
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char detail[256];
        ERR_error_string_n(code, detail, sizeof detail);
        text += ": ";
        text += detail;
    }
    ERR_clear_error();
    return text;
}

class OpenSslClient final : public NetTlsClient {
public:
    OpenSslClient(SSL_CTX* context, SSL* ssl) : m_context(context), m_ssl(ssl) {}
    ~OpenSslClient() override
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
    }

    int Handshake() override
    {
        const int result = SSL_connect(m_ssl);
        if (result == 1) return 1;
        const int error = SSL_get_error(m_ssl, result);
        m_wantsWrite = error == SSL_ERROR_WANT_WRITE;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
        const long verify = SSL_get_verify_result(m_ssl);
        m_error = verify != X509_V_OK ? std::string("certificate rejected: ") + X509_verify_cert_error_string(verify)
                                      : LastError("TLS handshake failed");
        return -1;
    }
    bool WantsWrite() const override { return m_wantsWrite; }

    int Send(const void* data, int length) override
    {
        if (length <= 0) return 0;
        return Finish(SSL_write(m_ssl, data, length), "TLS write failed");
    }
    int Recv(void* data, int length) override { return Finish(SSL_read(m_ssl, data, length), "TLS read failed"); }
    const std::string& Error() const override { return m_error; }

private:
    int Finish(int result, const char* what)
    {
        if (result > 0) return result;
        switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return kNetTlsWouldBlock;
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

std::unique_ptr<NetTlsClient> NetTls_NewClient(int handle, const char* host)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context);
    if (!s_testAuthority.empty()) SSL_CTX_load_verify_locations(context, s_testAuthority.c_str(), nullptr);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        SSL_CTX_free(context);
        return nullptr;
    }
    // An address is checked against the certificate's addresses; a name is sent (SNI) and checked.
    in_addr address{};
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool checked = inet_pton(AF_INET, host, &address) == 1
                             ? X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1
                             : SSL_set_tlsext_host_name(ssl, host) == 1 && X509_VERIFY_PARAM_set1_host(param, host, 0) == 1;
    if (!checked || SSL_set_fd(ssl, handle) != 1) {
        SSL_free(ssl);
        SSL_CTX_free(context);
        return nullptr;
    }
    return std::make_unique<OpenSslClient>(context, ssl);
}

void NetTls_SetTestAuthority(const std::string& pemFile) { s_testAuthority = pemFile; }
