#include "online/HttpConnection.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>

namespace online {

namespace {

// Largest piece asked of one WinHttpReadData call (its count is a DWORD).
constexpr size_t kReadPieceBytes = 1u << 20;
// Buffer of the reads that drop an unwanted body.
constexpr DWORD kDiscardBufferBytes = 8192;
// First guess of a header value's length; longer ones are asked again.
constexpr size_t kHeaderChars = 1024;
// How much of an unreadable Content-Length value a failure text shows.
constexpr size_t kShownLengthChars = 32;

// Short names of the errors an exchange meets; FormatMessage has no text
// for WinHTTP's own codes without its message table.
const char* winHttpErrorName(DWORD error)
{
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
        return "timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "host not found";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "cannot connect";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "connection reset or closed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "invalid server reply";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
        return "cancelled";
    case ERROR_WINHTTP_INVALID_URL:
        return "invalid URL";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "out of memory";
    default:
        return nullptr;
    }
}

// "cannot connect (error 12029)".
std::string reasonOf(DWORD error)
{
    const char* name = winHttpErrorName(error);
    return std::string(name ? name : "failed") + " (error " + std::to_string(error) + ")";
}

// "WinHttpSendRequest: cannot connect (error 12029)".
[[noreturn]] void fail(const char* call, DWORD error = ::GetLastError())
{
    throw HttpFailure(std::string(call) + ": " + reasonOf(error));
}

std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        throw HttpFailure("not valid UTF-8: " + text);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                          nullptr);
    return result;
}

// Owns one WinHTTP handle (session, connection or request).
class Handle {
public:
    Handle() = default;
    explicit Handle(HINTERNET handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~Handle()
    {
        if (m_handle)
            ::WinHttpCloseHandle(m_handle);
    }
    HINTERNET get() const { return m_handle; }

private:
    HINTERNET m_handle = nullptr;
};

class WinHttpConnection : public HttpConnection {
public:
    WinHttpConnection(const std::string& host, uint16_t port, std::chrono::milliseconds timeout)
        : m_host(widen(host)), m_port(port),
          m_timeoutMs(static_cast<DWORD>(std::clamp<long long>(timeout.count(), 1, INT_MAX)))
    {
        // No proxy, as the Linux backend: the service is reached directly.
        m_session = Handle(
            ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!m_session.get())
            fail("WinHttpOpen");
        const int bound = static_cast<int>(m_timeoutMs);
        // Name resolution keeps the system's own bound, as on Linux.
        if (!::WinHttpSetTimeouts(m_session.get(), 0, bound, bound, bound))
            fail("WinHttpSetTimeouts");
    }

    HttpReplyHead post(const std::string& path, const std::string& body) override
    {
        if (body.size() > MAXDWORD)
            throw HttpFailure("request body too large");
        m_connection = Handle(::WinHttpConnect(m_session.get(), m_host.c_str(), m_port, 0));
        if (!m_connection.get())
            fail("WinHttpConnect");
        const std::wstring target = widen(path);
        m_request = Handle(::WinHttpOpenRequest(m_connection.get(), L"POST", target.c_str(), L"HTTP/1.1",
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
        if (!m_request.get())
            fail("WinHttpOpenRequest");
        // Every status reaches the caller as the server sent it: a redirect
        // is not followed, a 401 is not answered with credentials, and no
        // cookie is kept or sent.
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_COOKIES;
        if (!::WinHttpSetOption(m_request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features))
            fail("WinHttpSetOption");
        // The wait for the reply's head has a bound of its own (90 s unless
        // set); it gets the same time-out as every other wait.
        DWORD headTimeout = m_timeoutMs;
        if (!::WinHttpSetOption(m_request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headTimeout,
                                sizeof headTimeout))
            fail("WinHttpSetOption");

        const DWORD length = static_cast<DWORD>(body.size());
        void* content = length ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA;
        if (!::WinHttpSendRequest(m_request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, content, length, length, 0))
            fail("WinHttpSendRequest");
        if (!::WinHttpReceiveResponse(m_request.get(), nullptr))
            fail("WinHttpReceiveResponse");

        // A head cut off by the server closing is taken by WinHTTP as far as
        // it got; only its raw form shows that the empty line ending it never
        // came.
        if (!header(WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or("").ends_with("\r\n\r\n"))
            throw HttpFailure("reply head cut off");

        HttpReplyHead head;
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!::WinHttpQueryHeaders(m_request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            fail("WinHttpQueryHeaders");
        head.status = static_cast<int>(status);
        head.reason = header(WINHTTP_QUERY_STATUS_TEXT).value_or("");
        if (const auto text = header(WINHTTP_QUERY_CONTENT_LENGTH))
            head.contentLength = parseLength(*text);
        return head;
    }

    size_t readBody(char* into, size_t size) override
    {
        size_t received = 0;
        while (received < size) {
            const DWORD piece = static_cast<DWORD>(std::min(size - received, kReadPieceBytes));
            DWORD got = 0;
            if (!::WinHttpReadData(m_request.get(), into + received, piece, &got))
                throw HttpFailure("reply body cut off: " + reasonOf(::GetLastError()));
            if (got == 0)
                break; // the server ended the body early; what it sent counts
            received += got;
        }
        return received;
    }

    void discardBody() override
    {
        char buffer[kDiscardBufferBytes];
        DWORD got = 0;
        while (::WinHttpReadData(m_request.get(), buffer, sizeof buffer, &got) && got > 0) {
        }
    }

private:
    // The value of a reply header, or nothing when the reply has none.
    std::optional<std::string> header(DWORD query) const
    {
        std::wstring text(kHeaderChars, L'\0');
        for (;;) {
            DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            if (::WinHttpQueryHeaders(m_request.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                      WINHTTP_NO_HEADER_INDEX))
                return narrow(std::wstring_view(text.data(), size / sizeof(wchar_t)));
            const DWORD error = ::GetLastError();
            if (error == ERROR_WINHTTP_HEADER_NOT_FOUND)
                return std::nullopt;
            // `size` now says how many bytes the value needs.
            if (error != ERROR_INSUFFICIENT_BUFFER || size / sizeof(wchar_t) < text.size())
                fail("WinHttpQueryHeaders", error);
            text.assign(size / sizeof(wchar_t) + 1, L'\0');
        }
    }

    // A Content-Length value as a signed number, as the Linux backend reads
    // it; anything else is a reply that cannot be read.
    static int64_t parseLength(const std::string& text)
    {
        int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || error != std::errc() || stop != end)
            throw HttpFailure("invalid Content-Length: " + text.substr(0, kShownLengthChars));
        return value;
    }

    std::wstring m_host;
    INTERNET_PORT m_port;
    DWORD m_timeoutMs;
    Handle m_session;
    Handle m_connection;
    Handle m_request;
};

} // namespace

std::unique_ptr<HttpConnection> openHttpConnection(const std::string& host, uint16_t port,
                                                   std::chrono::milliseconds timeout)
{
    return std::make_unique<WinHttpConnection>(host, port, timeout);
}

} // namespace online
