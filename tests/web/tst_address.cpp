#include "Address.h"

#include <QtTest>

namespace {

// What a result says, for a failure's message.
QByteArray describe(const std::variant<QByteArray, Address::Refusal> &result)
{
    if (const auto *refusal = std::get_if<Address::Refusal>(&result))
        return refusal->message.toUtf8();
    return std::get<QByteArray>(result);
}

} // namespace

class TestAddress : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void redirect_data();
    void redirect();
    void redirectRefused_data();
    void redirectRefused();
};

void TestAddress::accepted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("bare host means http") << QStringLiteral("www.example.com") << QByteArray("http://www.example.com/");
    QTest::newRow("ftp-looking host still http") << QStringLiteral("ftp.example.com") << QByteArray("http://ftp.example.com/");
    QTest::newRow("host and port") << QStringLiteral("localhost:8080/x") << QByteArray("http://localhost:8080/x");
    QTest::newRow("address and port") << QStringLiteral("127.0.0.1:5000/a/b?c=d") << QByteArray("http://127.0.0.1:5000/a/b?c=d");
    QTest::newRow("default port dropped") << QStringLiteral("example.com:80/") << QByteArray("http://example.com/");
    QTest::newRow("https kept") << QStringLiteral("https://example.com/") << QByteArray("https://example.com/");
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://example.com") << QByteArray("http://example.com/");
    QTest::newRow("surrounding spaces and line break") << QStringLiteral("  example.com/x \r\n") << QByteArray("http://example.com/x");
    QTest::newRow("tabs and line breaks inside removed") << QStringLiteral("exa\tmple.com/p\r\nath") << QByteArray("http://example.com/path");
    QTest::newRow("space in path") << QStringLiteral("example.com/a b") << QByteArray("http://example.com/a%20b");
    QTest::newRow("é in path") << QStringLiteral("example.com/café") << QByteArray("http://example.com/caf%C3%A9");
    QTest::newRow("emoji in query") << QStringLiteral("example.com/?q=😀") << QByteArray("http://example.com/?q=%F0%9F%98%80");
    QTest::newRow("quotes and angle brackets") << QStringLiteral("example.com/\"<x>\"") << QByteArray("http://example.com/%22%3Cx%3E%22");
    QTest::newRow("percent escapes kept") << QStringLiteral("example.com/a%20b") << QByteArray("http://example.com/a%20b");
    QTest::newRow("fragment not sent") << QStringLiteral("example.com/page#top") << QByteArray("http://example.com/page");
    QTest::newRow("NUL in path percent-encoded") << QStringLiteral("example.com/a") + QChar(0) + QStringLiteral("b")
                                                 << QByteArray("http://example.com/a%00b");
    QTest::newRow("escape in path percent-encoded") << QStringLiteral("example.com/\x1b[31m") << QByteArray("http://example.com/%1B[31m");
    QTest::newRow("IDN host in punycode") << QStringLiteral("bücher.localhost/") << QByteArray("http://xn--bcher-kva.localhost/");
    QTest::newRow("space in user name encoded") << QStringLiteral("http://us er@example.com/") << QByteArray("http://us%20er@example.com/");
    // Addresses that browsers read differently from libcurl.
    QTest::newRow("IPv4 trailing dot") << QStringLiteral("http://1.2.3.4./") << QByteArray("http://1.2.3.4/");
    QTest::newRow("IPv4 in hex") << QStringLiteral("https://0x.0x.0") << QByteArray("https://0.0.0.0/");
    QTest::newRow("IPv4 as one number") << QStringLiteral("3232235521/") << QByteArray("http://192.168.0.1/");
    QTest::newRow("host lowercased") << QStringLiteral("http://ExAmPlE.CoM") << QByteArray("http://example.com/");
    QTest::newRow("IPv6 with IPv4 tail") << QStringLiteral("http://[::127.0.0.1]") << QByteArray("http://[::7f00:1]/");
    QTest::newRow("IPv6 without a scheme") << QStringLiteral("[0:0::1]:8080/") << QByteArray("http://[::1]:8080/");
    QTest::newRow("%2e segment") << QStringLiteral("http://example.com/foo/%2e") << QByteArray("http://example.com/foo/");
    QTest::newRow("dot-dot segments") << QStringLiteral("example.com/a/b/../../c") << QByteArray("http://example.com/c");
    QTest::newRow("backslashes") << QStringLiteral("http:\\\\www.google.com\\foo") << QByteArray("http://www.google.com/foo");
    QTest::newRow("backslash before @ in path") << QStringLiteral("http://foo.com/\\@") << QByteArray("http://foo.com//@");
    QTest::newRow("scheme without slashes") << QStringLiteral("http:example.com/") << QByteArray("http://example.com/");
    QTest::newRow("extra @ in user info") << QStringLiteral("https://@@@example") << QByteArray("https://%40%40@example/");
    QTest::newRow("control character in fragment") << QStringLiteral("http://foo.bar/baz?qux#foo\bbar") << QByteArray("http://foo.bar/baz?qux");
    QTest::newRow("query not over-encoded") << QStringLiteral("http://h/?`{}") << QByteArray("http://h/?`{}");
    QTest::newRow("unusual host characters") << QStringLiteral("http://!\"$&'()*+,-.;=_`{}~/") << QByteArray("http://!\"$&'()*+,-.;=_`{}~/");
}

void TestAddress::accepted()
{
    QFETCH(QString, typed);
    const auto result = Address::toRequestUrl(typed);
    QVERIFY2(std::holds_alternative<QByteArray>(result), describe(result).constData());
    QTEST(std::get<QByteArray>(result), "url");
}

void TestAddress::refused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("message");
    const QString noAddress = QStringLiteral("There is no address to fetch. Type the address of a web page, such as www.example.com.");
    const int invalid = Address::Refusal::Invalid;
    const int unsupported = Address::Refusal::UnsupportedScheme;
    QTest::newRow("empty") << QString() << invalid << noAddress;
    QTest::newRow("only spaces") << QStringLiteral("   \n") << invalid << noAddress;
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname") << unsupported
                          << QStringLiteral("Vellumin fetches http and https addresses only, not \"file:\" addresses.");
    QTest::newRow("ftp") << QStringLiteral("ftp://example.com/") << unsupported
                         << QStringLiteral("Vellumin fetches http and https addresses only, not \"ftp:\" addresses.");
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << unsupported
                                << QStringLiteral("Vellumin fetches http and https addresses only, not \"javascript:\" addresses.");
    QTest::newRow("data") << QStringLiteral("data:text/html,hi") << unsupported
                          << QStringLiteral("Vellumin fetches http and https addresses only, not \"data:\" addresses.");
    QTest::newRow("IPv4 part over 255") << QStringLiteral("http://192.168.0.257") << invalid
                                        << QStringLiteral("The address has an invalid host: 192.168.0.257");
    QTest::newRow("octal with an 8") << QStringLiteral("http://1.2.3.08") << invalid << QStringLiteral("The address has an invalid host: 1.2.3.08");
    QTest::newRow("name ending in a hex number") << QStringLiteral("http://foo.0x4") << invalid
                                                 << QStringLiteral("The address has an invalid host: foo.0x4");
    QTest::newRow("percent-encoded percent in host") << QStringLiteral("http://%25") << invalid << QStringLiteral("The address has an invalid host: %25");
    QTest::newRow("percent-encoded DEL in host") << QStringLiteral("http://ho%7Fst/") << invalid
                                                 << QStringLiteral("The address has an invalid host: ho%7Fst");
    QTest::newRow("invalid punycode label") << QStringLiteral("http://a.b.c.xn--pokxncvks") << invalid
                                            << QStringLiteral("The address has an invalid host: a.b.c.xn--pokxncvks");
    QTest::newRow("forbidden host character") << QStringLiteral("http://a|b/") << invalid << QStringLiteral("The address has an invalid host: a|b");
    QTest::newRow("space in host") << QStringLiteral("exa mple.com/") << invalid << QStringLiteral("The address has an invalid host: exa mple.com");
    QTest::newRow("control character in host") << QStringLiteral("http://a\x01" "b/") << invalid
                                               << QStringLiteral("The address has an invalid host: a%01b");
    QTest::newRow("ideographic space in host") << QStringLiteral("http://GOO\u00A0\u3000goo.com") << invalid
                                               << QStringLiteral("The address has an invalid host: GOO\u00A0\u3000goo.com");
    QTest::newRow("port out of range") << QStringLiteral("example.com:99999/") << invalid
                                       << QStringLiteral("The address has a port above 65535: 99999");
    QTest::newRow("port with letters") << QStringLiteral("http://example.com:8o/") << invalid
                                       << QStringLiteral("The address has an invalid port: 8o");
    QTest::newRow("user but no host") << QStringLiteral("http://user@/") << invalid << QStringLiteral("The address has no host");
}

void TestAddress::refused()
{
    QFETCH(QString, typed);
    const auto result = Address::toRequestUrl(typed);
    QVERIFY2(std::holds_alternative<Address::Refusal>(result), describe(result).constData());
    QTEST(int(std::get<Address::Refusal>(result).reason), "reason");
    QTEST(std::get<Address::Refusal>(result).message, "message");
}

void TestAddress::redirect_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("relative path") << QByteArray("b/c") << QByteArray("http://h/a/x") << QByteArray("http://h/a/b/c");
    QTest::newRow("absolute path keeps host and port") << QByteArray("/z?q") << QByteArray("http://h:8080/a/x") << QByteArray("http://h:8080/z?q");
    QTest::newRow("scheme-relative keeps https") << QByteArray("//other.example/p") << QByteArray("https://h/") << QByteArray("https://other.example/p");
    QTest::newRow("absolute URL") << QByteArray("https://x.test") << QByteArray("http://h/") << QByteArray("https://x.test/");
    QTest::newRow("query only") << QByteArray("?page=2") << QByteArray("http://h/list?page=1") << QByteArray("http://h/list?page=2");
    QTest::newRow("empty location is the same page") << QByteArray("") << QByteArray("http://h/a?q") << QByteArray("http://h/a?q");
    QTest::newRow("fragment not sent") << QByteArray("/p#frag") << QByteArray("http://h/") << QByteArray("http://h/p");
    QTest::newRow("dot-dot stops at the root") << QByteArray("../../../x") << QByteArray("http://h/a/b/c") << QByteArray("http://h/x");
    QTest::newRow("%2e%2e is dot-dot") << QByteArray("%2e%2e/x") << QByteArray("http://h/a/b") << QByteArray("http://h/x");
    QTest::newRow("backslashes as slashes") << QByteArray("\\\\other\\p") << QByteArray("http://h/") << QByteArray("http://other/p");
    QTest::newRow("surrounding spaces dropped") << QByteArray("  /p  ") << QByteArray("http://h/") << QByteArray("http://h/p");
    QTest::newRow("UTF-8 path percent-encoded") << QByteArray("/caf\xC3\xA9") << QByteArray("http://h/") << QByteArray("http://h/caf%C3%A9");
    QTest::newRow("space in query") << QByteArray("/s?q=a b") << QByteArray("http://h/") << QByteArray("http://h/s?q=a%20b");
    QTest::newRow("host in another script") << QByteArray("http://b\xC3\xBC" "cher.example/") << QByteArray("http://h/")
                                            << QByteArray("http://xn--bcher-kva.example/");
    QTest::newRow("IPv4 made canonical") << QByteArray("http://0x7f.1/") << QByteArray("http://h/") << QByteArray("http://127.0.0.1/");
}

void TestAddress::redirect()
{
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, current);
    const auto result = Address::resolveRedirect(location, current);
    QVERIFY2(std::holds_alternative<QByteArray>(result), describe(result).constData());
    QTEST(std::get<QByteArray>(result), "url");
}

void TestAddress::redirectRefused_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("message");
    const QString otherScheme = QStringLiteral("The page redirected to an address that is not http or https, which Vellumin does not follow: ");
    const int invalid = Address::Refusal::Invalid;
    const int unsupported = Address::Refusal::UnsupportedScheme;
    QTest::newRow("ftp named") << QByteArray("ftp://files.example/a") << unsupported << otherScheme + QStringLiteral("ftp://files.example/a");
    QTest::newRow("file named") << QByteArray("file:///etc/passwd") << unsupported << otherScheme + QStringLiteral("file:///etc/passwd");
    QTest::newRow("a password in the refused address is not shown")
        << QByteArray("ftp://user:secret@files.example/a") << unsupported << otherScheme + QStringLiteral("ftp://files.example/a");
    QTest::newRow("mailto named") << QByteArray("mailto:a@b.example") << unsupported << otherScheme + QStringLiteral("mailto:a@b.example");
    QTest::newRow("invalid host") << QByteArray("http://a b/") << invalid
                                  << QStringLiteral("The page redirected to an address that has an invalid host: a b");
    QTest::newRow("invalid IPv4") << QByteArray("//256.256.256.256/") << invalid
                                  << QStringLiteral("The page redirected to an address that has an invalid host: 256.256.256.256");
    QTest::newRow("port out of range") << QByteArray("http://h:65536/") << invalid
                                       << QStringLiteral("The page redirected to an address that has a port above 65535: 65536");
}

void TestAddress::redirectRefused()
{
    QFETCH(QByteArray, location);
    const auto result = Address::resolveRedirect(location, "http://h/a/b");
    QVERIFY2(std::holds_alternative<Address::Refusal>(result), describe(result).constData());
    QTEST(int(std::get<Address::Refusal>(result).reason), "reason");
    QTEST(std::get<Address::Refusal>(result).message, "message");
}

QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
