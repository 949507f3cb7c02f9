#pragma once

#include <QString>

#include <exception>

namespace platform {

// A failure of the network transfer itself (refused, timed out, cut off, TLS, unsafe redirect),
// as opposed to an answer the server gave. `code` is the transfer library's own code (a CURLcode)
// and `detail` its wording; both are diagnostics and never shown.
class URLError : public std::exception
{
public:
    URLError(int code, QString detail) : m_code(code), m_detail(std::move(detail)) { }

    int code() const { return m_code; }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return "network transfer failed"; }

private:
    int m_code;
    QString m_detail;
};

} // namespace platform
