#include "DocumentDetails.h"
#include "Transfer.h"

#include <QtTest>

Q_DECLARE_METATYPE(FetchedDocument)

class TestDocumentDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void details_data();
    void details();
};

namespace {

FetchedDocument plainPage()
{
    FetchedDocument document;
    document.contentType = "text/html; charset=utf-8";
    DocumentFacts &facts = document.facts;
    facts.address = QStringLiteral("https://example.com/");
    facts.protocol = QStringLiteral("HTTP/2");
    facts.status = 200;
    facts.encoding = "UTF-8";
    facts.encodingOrigin = EncodingOrigin::ContentType;
    facts.wireBytes = 1256;
    facts.bytes = 1256 - 130;
    facts.characters = 1100;
    facts.lines = 46;
    facts.elapsedMs = 231;
    return document;
}

} // namespace

void TestDocumentDetails::details_data()
{
    QTest::addColumn<FetchedDocument>("document");
    QTest::addColumn<QString>("details");

    QTest::newRow("a plain page") << plainPage()
                                  << QStringLiteral("Address: https://example.com/\n"
                                                    "Response: HTTP/2 200\n"
                                                    "Content-Type: text/html; charset=utf-8\n"
                                                    "Encoding: UTF-8, from the Content-Type header\n"
                                                    "Size: 1.3 kB on the wire; 1.1 kB of document, 1,100 characters, 46 lines\n"
                                                    "Time: 231 ms");

    FetchedDocument redirected = plainPage();
    redirected.facts.redirects = 3;
    redirected.facts.address = QStringLiteral("https://www.example.com/home");
    QTest::newRow("a redirect chain") << redirected << QStringLiteral("Address: https://www.example.com/home (after 3 redirects)");
    redirected.facts.redirects = 1;
    QTest::newRow("one redirect") << redirected << QStringLiteral("Address: https://www.example.com/home (after 1 redirect)");

    FetchedDocument gzipped = plainPage();
    gzipped.facts.wireBytes = 41'320;
    gzipped.facts.bytes = 2'483'117;
    gzipped.facts.characters = 2'483'117;
    gzipped.facts.lines = 1;
    QTest::newRow("a gzip page, one long line")
        << gzipped << QStringLiteral("Size: 41.3 kB on the wire; 2.5 MB of document, 2,483,117 characters, 1 line");

    FetchedDocument small = plainPage();
    small.facts.wireBytes = 1;
    small.facts.bytes = 0;
    small.facts.characters = 0;
    small.facts.lines = 0;
    FetchedDocument slow = plainPage();
    slow.facts.elapsedMs = 12'345;
    QTest::newRow("a slow transfer") << slow << QStringLiteral("Time: 12.35 s");

    QTest::newRow("an empty document") << small << QStringLiteral("Size: 1 byte on the wire; 0 bytes of document, 0 characters, 0 lines");

    FetchedDocument untyped = plainPage();
    untyped.contentType.clear();
    untyped.facts.protocol = QStringLiteral("HTTP/1.1");
    untyped.facts.status = 404;
    QTest::newRow("no Content-Type, an error status") << untyped << QStringLiteral("Response: HTTP/1.1 404\nContent-Type: none sent");

    // The server's words are shown so that they can neither add a line nor turn round
    // the text beside them, and a password never leaves the address box.
    FetchedDocument withPassword = plainPage();
    withPassword.facts.address = QStringLiteral("http://user:secret@example.com/");
    QTest::newRow("a password in the address is not shown") << withPassword << QStringLiteral("Address: http://example.com/\n");
    FetchedDocument punycode = plainPage();
    punycode.facts.address = QStringLiteral("http://xn--80ak6aa92e.com/");
    QTest::newRow("a punycode host stays as it was sent") << punycode << QStringLiteral("Address: http://xn--80ak6aa92e.com/\n");
    FetchedDocument unicodeHost = plainPage();
    unicodeHost.facts.address = QStringLiteral("http://\u0430\u0440\u0440\u04CF\u0435.com/");
    QTest::newRow("a Unicode host is shown as it is sent") << unicodeHost << QStringLiteral("Address: http://xn--80ak6aa92e.com/\n");
    FetchedDocument reversed = plainPage();
    reversed.facts.address = QStringLiteral("http://example.com/a\u202Egnp.exe\u2028Your files are gone");
    QTest::newRow("bidi controls and line separators in the address are percent-encoded")
        << reversed << QStringLiteral("Address: http://example.com/a%E2%80%AEgnp.exe%E2%80%A8Your%20files%20are%20gone\n");

    FetchedDocument banner = plainPage();
    banner.contentType = "<h1 style=color:red>Your files have been encrypted</h1><img width=20000 height=20000>";
    QTest::newRow("a Content-Type of markup is kept as its characters")
        << banner << QStringLiteral("\nContent-Type: <h1 style=color:red>Your files have been encrypted</h1><img width=20000 height=20000>\n");
    FetchedDocument nextLine = plainPage();
    nextLine.contentType = "text/html\x85\x85Your session has expired\tCall now\x1b[0m";
    QTest::newRow("line breaks, tabs and controls in the Content-Type are escaped")
        << nextLine << QStringLiteral("\nContent-Type: text/html\\u{0085}\\u{0085}Your session has expired\\u{0009}Call now\\u{001B}[0m\n");
    FetchedDocument utf8Override = plainPage();
    utf8Override.contentType = "text/html; x=\xE2\x80\xAE\xE2\x80\xA8";
    QTest::newRow("a Content-Type's bytes are Latin-1, their C1 controls escaped")
        << utf8Override << QStringLiteral("\nContent-Type: text/html; x=\u00E2\\u{0080}\u00AE\u00E2\\u{0080}\u00A8\n");

    // Longer than a tooltip's line can show: cut, and said to be cut.
    FetchedDocument longType = plainPage();
    longType.contentType = "text/html; x=" + QByteArray(100'000, 'a');
    QTest::newRow("a 100 KB Content-Type is cut")
        << longType << QStringLiteral("\nContent-Type: text/html; x=") + QString(200 - 13, u'a') + QStringLiteral("\u2026\nEncoding:");
    FetchedDocument longAddress = plainPage();
    longAddress.facts.address = QStringLiteral("https://example.com/") + QString(5000, u'p');
    longAddress.facts.redirects = 2;
    QTest::newRow("a long address is cut before the redirects")
        << longAddress << QStringLiteral("Address: https://example.com/") + QString(200 - 20, u'p') + QStringLiteral("\u2026 (after 2 redirects)\n");
    FetchedDocument emojiAtCut = plainPage();
    emojiAtCut.facts.address = QStringLiteral("http://a b/") + QString(188, u'q') + QStringLiteral("\U0001F600 and more");
    QTest::newRow("a cut never splits a character in two")
        << emojiAtCut << QStringLiteral("Address: http://a b/") + QString(188, u'q') + QStringLiteral("\u2026\n");
    FetchedDocument exactly = plainPage();
    exactly.contentType = "text/plain; x=" + QByteArray(200 - 14, 'b');
    QTest::newRow("a Content-Type of the longest shown length is whole")
        << exactly << QStringLiteral("\nContent-Type: text/plain; x=") + QString(200 - 14, u'b') + QStringLiteral("\nEncoding:");
    FetchedDocument escapedAtEnd = plainPage();
    escapedAtEnd.contentType = QByteArray(199, 'c') + "\x85\x85";
    QTest::newRow("a value is cut after it is escaped")
        << escapedAtEnd << QStringLiteral("\nContent-Type: ") + QString(199, u'c') + QStringLiteral("\\\u2026\nEncoding:");

    const QList<std::tuple<EncodingOrigin, const char *, const char *>> origins = {
        {EncodingOrigin::ByteOrderMark, "UTF-16LE", "Encoding: UTF-16LE, from the byte-order mark"},
        {EncodingOrigin::Meta, "Shift_JIS", "Encoding: Shift_JIS, from the page's <meta>"},
        {EncodingOrigin::XmlDeclaration, "KOI8-R", "Encoding: KOI8-R, from the XML declaration"},
        {EncodingOrigin::MetaWhileParsing, "Shift_JIS", "Encoding: Shift_JIS, <meta> found while parsing"},
        {EncodingOrigin::ValidUtf8, "UTF-8", "Encoding: UTF-8, not declared; the bytes are valid UTF-8"},
        {EncodingOrigin::Fallback, "windows-1252", "Encoding: windows-1252, not declared, and not UTF-8: windows-1252, as browsers assume"},
    };
    for (const auto &[origin, encoding, line] : origins) {
        FetchedDocument document = plainPage();
        document.facts.encodingOrigin = origin;
        document.facts.encoding = encoding;
        QTest::newRow(line) << document << QString::fromUtf8(line);
    }
}

void TestDocumentDetails::details()
{
    QFETCH(FetchedDocument, document);
    QFETCH(QString, details);
    const QString actual = documentDetails(document);
    // A row names the lines it is about; the whole text for the first.
    QVERIFY2(actual.contains(details), qPrintable(actual));
    QCOMPARE(actual.count(QLatin1Char('\n')), 5);
    QVERIFY(!actual.contains(QLatin1String("secret")));
}

QTEST_GUILESS_MAIN(TestDocumentDetails)
#include "tst_documentdetails.moc"
