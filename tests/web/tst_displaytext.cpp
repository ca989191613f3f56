#include "DisplayText.h"
#include "Url.h"

#include <QtTest>

#include <string_view>

namespace {

// Not QString::fromUcs4, which takes a leading U+FEFF for a byte-order mark and drops it.
QString text(std::u32string_view codePoints)
{
    QString out;
    for (char32_t c : codePoints)
        out += QChar::fromUcs4(c);
    return out;
}

// What Qt itself would let add a line or turn the direction of what follows.
bool breaksOrReorders(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return true;
    default:
        break;
    }
    switch (QChar::direction(c)) {
    case QChar::DirLRE: case QChar::DirLRO: case QChar::DirRLE: case QChar::DirRLO: case QChar::DirPDF:
    case QChar::DirLRI: case QChar::DirRLI: case QChar::DirFSI: case QChar::DirPDI:
    case QChar::DirB: case QChar::DirS:
        return true;
    default:
        return false;
    }
}

} // namespace

class TestDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data();
    void escaped();
    void nothingHiddenSurvives_data();
    void nothingHiddenSurvives();
    void address_data();
    void address();
    void parseFailure_data();
    void parseFailure();
};

void TestDisplayText::escaped_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("percentEncoded");

    // Kept as they are: what a person sees as it is.
    const QString words = QStringLiteral("Москва 東京 شيراز café <b>&amp;</b>");
    QTest::newRow("letters of any script and markup are kept") << words << words << words;
    const QString spaces = QStringLiteral("a\u00A0b\u3000c d");
    QTest::newRow("no-break and ideographic spaces are kept") << spaces << spaces << spaces;
    const QString heart = QStringLiteral("\u2764\uFE0F");
    QTest::newRow("an emoji's variation selector is kept") << heart << heart << heart;
    const QString flag = text(U"\U0001F3F3\uFE0F\u200D\U0001F308");
    QTest::newRow("a joiner between emoji is shown")
        << flag << text(U"\U0001F3F3\uFE0F\\u{200D}\U0001F308") << text(U"\U0001F3F3\uFE0F%E2%80%8D\U0001F308");

    // The hostile texts that were seen.
    QTest::newRow("a right-to-left override cannot turn a host round")
        << QStringLiteral("a\u202Emoc.elppa") << QStringLiteral("a\\u{202E}moc.elppa") << QStringLiteral("a%E2%80%AEmoc.elppa");
    QTest::newRow("line separators cannot start new lines")
        << QStringLiteral("x\u2028\u2028Your session has expired. Call")
        << QStringLiteral("x\\u{2028}\\u{2028}Your session has expired. Call")
        << QStringLiteral("x%E2%80%A8%E2%80%A8Your session has expired. Call");
    QTest::newRow("a terminal escape is shown, not obeyed")
        << QStringLiteral("\x1b[2J\x1b[31mred") << QStringLiteral("\\u{001B}[2J\\u{001B}[31mred") << QStringLiteral("%1B[2J%1B[31mred");

    struct One
    {
        char32_t c;
        const char *name;
    };
    const One hidden[] = {
        // Line breaks of every kind.
        {0x0A, "line feed"}, {0x0D, "carriage return"}, {0x0B, "vertical tab"}, {0x0C, "form feed"},
        {0x85, "next line (C1)"}, {0x2028, "line separator"}, {0x2029, "paragraph separator"},
        // Other controls.
        {0x00, "NUL"}, {0x09, "tab"}, {0x7F, "DEL"}, {0x80, "first C1 control"}, {0x9B, "C1 control sequence introducer"},
        {0x9F, "last C1 control"},
        // Bidi controls.
        {0x200E, "left-to-right mark"}, {0x200F, "right-to-left mark"}, {0x061C, "Arabic letter mark"},
        {0x202A, "left-to-right embedding"}, {0x202B, "right-to-left embedding"}, {0x202C, "pop directional formatting"},
        {0x202D, "left-to-right override"}, {0x202E, "right-to-left override"}, {0x2066, "left-to-right isolate"},
        {0x2067, "right-to-left isolate"}, {0x2068, "first strong isolate"}, {0x2069, "pop directional isolate"},
        // Invisible format characters.
        {0x200B, "zero width space"}, {0x200C, "zero width non-joiner"}, {0x200D, "zero width joiner"},
        {0x2060, "word joiner"}, {0x2064, "invisible plus"}, {0x2065, "unassigned but ignorable"},
        {0xFEFF, "byte-order mark"}, {0xFFF9, "interlinear annotation anchor"}, {0xFFFB, "interlinear annotation terminator"},
        {0x00AD, "soft hyphen"}, {0x180E, "Mongolian vowel separator"}, {0x3164, "Hangul filler"},
        {0xE0001, "language tag"}, {0xE0041, "tag latin capital A"}, {0xE007F, "cancel tag"},
    };
    for (const One &one : hidden) {
        const QString hex = QString::number(uint(one.c), 16).toUpper().rightJustified(4, u'0');
        const QByteArray utf8 = text(std::u32string_view(&one.c, 1)).toUtf8();
        QString percent;
        for (char byte : utf8)
            percent += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
        QTest::addRow("%s (U+%s) is shown", one.name, qPrintable(hex))
            << QStringLiteral("<") + text(std::u32string_view(&one.c, 1)) + QStringLiteral(">")
            << QStringLiteral("<\\u{%1}>").arg(hex) << QStringLiteral("<%1>").arg(percent);
    }

    // A lone surrogate is not a character; it shows as its number, and as the U+FFFD
    // that would be sent in its place.
    QTest::newRow("a lone high surrogate is shown")
        << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") << QStringLiteral("a\\u{D83D}b") << QStringLiteral("a%EF%BF%BDb");
    QTest::newRow("a lone low surrogate at the end is shown")
        << QStringLiteral("a") + QChar(0xDC00) << QStringLiteral("a\\u{DC00}") << QStringLiteral("a%EF%BF%BD");
}

void TestDisplayText::escaped()
{
    QFETCH(QString, input);
    QFETCH(QString, escaped);
    QFETCH(QString, percentEncoded);
    QCOMPARE(DisplayText::escapeForDisplay(input), escaped);
    QCOMPARE(DisplayText::percentEncodeForDisplay(input), percentEncoded);
}

void TestDisplayText::nothingHiddenSurvives_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("last");
    QTest::newRow("the Basic Multilingual Plane") << 0u << 0xFFFFu;
    QTest::newRow("the supplementary planes") << 0x10000u << 0x10FFFFu;
}

// Judged by Qt's own character tables, not by the ones the escaping uses: whatever Qt
// would break a line at or reorder text for never reaches it.
void TestDisplayText::nothingHiddenSurvives()
{
    QFETCH(uint, first);
    QFETCH(uint, last);
    for (char32_t c = first; c <= last; ++c) {
        const QString one = text(std::u32string_view(&c, 1));
        for (const QString &shown : {DisplayText::escapeForDisplay(one), DisplayText::percentEncodeForDisplay(one)}) {
            for (char32_t s : shown.toUcs4()) {
                if (breaksOrReorders(s))
                    QFAIL(qPrintable(QStringLiteral("U+%1 is shown as is").arg(uint(c), 4, 16, QLatin1Char('0'))));
            }
        }
    }
}

void TestDisplayText::address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");

    QTest::newRow("an ordinary address as it is sent")
        << QStringLiteral("https://example.com:8443/a/b?c=d#e") << QStringLiteral("https://example.com:8443/a/b?c=d#e");
    QTest::newRow("a password is never shown")
        << QStringLiteral("http://user:secret@example.com/") << QStringLiteral("http://example.com/");
    QTest::newRow("a password alone is never shown")
        << QStringLiteral("http://:secret@example.com/x") << QStringLiteral("http://example.com/x");
    QTest::newRow("a user name cannot pose as the host")
        << QStringLiteral("http://www.bank.example@evil.example/login") << QStringLiteral("http://evil.example/login");
    QTest::newRow("a punycode host stays punycode")
        << QStringLiteral("http://xn--80ak6aa92e.com/") << QStringLiteral("http://xn--80ak6aa92e.com/");
    QTest::newRow("a Unicode host is shown as it is sent")
        << QStringLiteral("http://\u0430\u0440\u0440\u04CF\u0435.com/") << QStringLiteral("http://xn--80ak6aa92e.com/");
    QTest::newRow("bidi controls and separators in the path, query and fragment are percent-encoded")
        << QStringLiteral("http://example.com/a\u202Eb?c\u2028d#e\u2066f") << QStringLiteral("http://example.com/a%E2%80%AEb?c%E2%80%A8d#e%E2%81%A6f");
    QTest::newRow("an IPv6 host and its port")
        << QStringLiteral("http://[0:0::1]:8080/") << QStringLiteral("http://[::1]:8080/");
    QTest::newRow("a host that is not one is percent-encoded")
        << QStringLiteral("http://a\u202Emoc.elppa/") << QStringLiteral("http://a%E2%80%AEmoc.elppa/");
    QTest::newRow("line separators in a host that is not one are percent-encoded")
        << QStringLiteral("http://x\u2028\u2028Your session has expired/")
        << QStringLiteral("http://x%E2%80%A8%E2%80%A8Your session has expired/");
}

void TestDisplayText::address()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText::displayedAddress(address), shown);
}

void TestDisplayText::parseFailure_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("failure");

    QTest::newRow("a right-to-left override in a host")
        << QStringLiteral("http://a\u202Emoc.elppa/") << QStringLiteral("an invalid host: a%E2%80%AEmoc.elppa");
    QTest::newRow("line separators in a host")
        << QStringLiteral("http://x\u2028\u2028Your session has expired. Call us/")
        << QStringLiteral("an invalid host: x%E2%80%A8%E2%80%A8Your session has expired. Call us");
    QTest::newRow("a next-line control in a host")
        << QStringLiteral("http://a\u0085b/") << QStringLiteral("an invalid host: a%C2%85b");
    QTest::newRow("an isolate in a host")
        << QStringLiteral("http://\u2067abc.example/") << QStringLiteral("an invalid host: %E2%81%A7abc.example");
    QTest::newRow("a right-to-left override in a port")
        << QStringLiteral("http://example.com:80\u202E08/") << QStringLiteral("an invalid port: 80%E2%80%AE08");
    QTest::newRow("letters of other scripts are shown as typed")
        << QStringLiteral("http://\u0430|b/") << QStringLiteral("an invalid host: \u0430|b");
}

void TestDisplayText::parseFailure()
{
    QFETCH(QString, input);
    QFETCH(QString, failure);
    const Url::ParseResult result = Url::parse(input);
    QVERIFY(!result.url);
    QCOMPARE(result.failure, failure);
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
