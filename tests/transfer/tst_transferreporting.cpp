#include "StageFilter.h"
#include "Transfer.h"
#include "TransferErrors.h"

#include <QtTest>

// Each step: a stage and when it was reached, in milliseconds.
using Steps = QList<QPair<int, int>>;

class TestTransferReporting : public QObject
{
    Q_OBJECT

private slots:
    void stagesShown_data();
    void stagesShown();
    void messagesAreWhole_data();
    void messagesAreWhole();
    void addressesShownWithoutPassword_data();
    void addressesShownWithoutPassword();
};

void TestTransferReporting::stagesShown_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("every stage once, in order")
        << Steps{{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 5}, {10, 6}, {12, 6}}
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    QTest::newRow("a redirect's second hop never goes backwards")
        << Steps{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {6, 3}, {7, 300}, {8, 301}}
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 7, 8};
    QTest::newRow("receiving repeats at most every 100 ms")
        << Steps{{7, 0}, {7, 50}, {7, 99}, {7, 100}, {7, 150}, {7, 250}, {7, 251}}
        << QList<int>{7, 7, 7};
    QTest::newRow("nothing received after the response is complete")
        << Steps{{7, 0}, {8, 500}, {7, 1000}, {9, 1001}} << QList<int>{7, 8, 9};
    QTest::newRow("an error after the last stage reached") << Steps{{1, 0}, {2, 1}, {3, 1}, {11, 2}}
                                                           << QList<int>{1, 2, 3, 11};
}

void TestTransferReporting::stagesShown()
{
    QFETCH(Steps, steps);
    StageFilter filter;
    const StageFilter::Clock::time_point start{};
    QList<int> shown;
    for (const auto &[state, ms] : steps) {
        if (filter.pass(state, start + std::chrono::milliseconds(ms)))
            shown.append(state);
    }
    QTEST(shown, "shown");
}

void TestTransferReporting::messagesAreWhole_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail"); // what libcurl wrote into its error buffer
    QTest::addColumn<QString>("contains");
    QTest::newRow("invalid address, nothing in the buffer") << int(CURLE_URL_MALFORMAT) << QString() << QStringLiteral("URL using bad/illegal format");
    QTest::newRow("secure connection, nothing in the buffer") << int(CURLE_SSL_CONNECT_ERROR) << QString() << QStringLiteral("SSL connect error");
    QTest::newRow("unknown code, nothing in the buffer") << int(CURLE_WEIRD_SERVER_REPLY) << QString() << QStringLiteral("Weird server reply");
    QTest::newRow("libcurl's own words win") << int(CURLE_WEIRD_SERVER_REPLY) << QStringLiteral("Unsupported HTTP version") << QStringLiteral("Unsupported HTTP version");
    QTest::newRow("refused connection names the reason") << int(CURLE_COULDNT_CONNECT) << QString() << QStringLiteral("port 80: ");
    QTest::newRow("out of memory in libcurl") << int(CURLE_OUT_OF_MEMORY) << QString() << QStringLiteral("Not enough memory");
}

void TestTransferReporting::messagesAreWhole()
{
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, contains);
    TransferFailure failure;
    failure.code = CURLcode(code);
    failure.detail = detail;
    failure.host = QStringLiteral("example.com");
    failure.port = 80;
    const RuntimeError error = describeFailure(failure);
    QVERIFY2(error.description.contains(contains), qPrintable(error.description));
    // A sentence that stops at a colon tells the user nothing.
    QVERIFY2(!error.description.trimmed().endsWith(QLatin1Char(':')), qPrintable(error.description));
    QVERIFY(error.number != 0);
}

void TestTransferReporting::addressesShownWithoutPassword_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("host"); // as sent
    QTest::newRow("no userinfo stays as it is") << QByteArray("http://example.com:8080/a?b#c")
                                                << QStringLiteral("http://example.com:8080/a?b#c") << QStringLiteral("example.com");
    QTest::newRow("the password goes, the user stays") << QByteArray("http://user:secret@example.com:81/")
                                                       << QStringLiteral("http://user@example.com:81/") << QStringLiteral("example.com");
    QTest::newRow("a user without a password stays") << QByteArray("https://user@example.com/")
                                                     << QStringLiteral("https://user@example.com/") << QStringLiteral("example.com");
    QTest::newRow("a password holding ':' and '@' goes whole") << QByteArray("http://u:p:w@x@example.com/")
                                                               << QStringLiteral("http://u@example.com/") << QStringLiteral("example.com");
    QTest::newRow("an empty user with a password") << QByteArray("http://:secret@example.com/")
                                                   << QStringLiteral("http://@example.com/") << QStringLiteral("example.com");
    QTest::newRow("'@' and ':' in the path are not userinfo") << QByteArray("http://example.com/a:b@c")
                                                              << QStringLiteral("http://example.com/a:b@c") << QStringLiteral("example.com");
    QTest::newRow("a punycode host is sent and shown as punycode")
        << QByteArray("http://xn--80ak6aa92e.com/") << QStringLiteral("http://xn--80ak6aa92e.com/") << QStringLiteral("xn--80ak6aa92e.com");
    QTest::newRow("an IPv6 host") << QByteArray("http://[::1]:8080/") << QStringLiteral("http://[::1]:8080/") << QStringLiteral("::1");
}

void TestTransferReporting::addressesShownWithoutPassword()
{
    QFETCH(QByteArray, url);
    QTEST(shownAddress(url), "shown");
    QTEST(sentHost(url), "host");
}

QTEST_GUILESS_MAIN(TestTransferReporting)
#include "tst_transferreporting.moc"
