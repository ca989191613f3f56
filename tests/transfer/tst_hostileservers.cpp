#include "Await.h"
#include "CurlHandle.h"
#include "CurlTransfer.h"
#include "FakeServices.h"
#include "Form1.h"
#include "QtPageView.h"
#include "QtStatusBar.h"
#include "QtTextBox.h"
#include "SourceView.h"

#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include <curl/curl.h>

// The real transfer against a server that answers the way hostile or broken servers
// do: each answer ends in a message that says what happened, with libcurl's number,
// within bounds of size and time, and no message carries a password or a host name
// decoded to look like another.
class TestHostileServers : public QObject
{
    Q_OBJECT

    CurlGlobal m_curl;
    QProcess m_server;
    QString m_http;   // "http://127.0.0.1:PORT"
    QString m_banner; // a service that is not HTTP

    QString address(const QString &where) const
    {
        return where.startsWith(QLatin1String("banner")) ? m_banner + where.mid(6) : m_http + where;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void failures_data();
    void failures();
    void redirectsToInvisibleCharacters_data();
    void redirectsToInvisibleCharacters();
    void serverTextHandedOverAsSent_data();
    void serverTextHandedOverAsSent();
    void stopEndsADripAtOnce();
    void escapeInTheWindowStops_data();
    void escapeInTheWindowStops();
};

void TestHostileServers::initTestCase()
{
    // Our standard input stays open for the server's whole life.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("python3"), {qEnvironmentVariable("VELLUMIN_TEST_SERVERS") + QStringLiteral("/hostile_server.py")});
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine() || m_server.state() == QProcess::NotRunning, 30000);
    const QList<QByteArray> ports = m_server.readLine().trimmed().split(' ');
    QCOMPARE(ports.size(), 2);
    m_http = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(ports[0]);
    m_banner = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(ports[1]);
}

void TestHostileServers::cleanupTestCase()
{
    m_server.closeWriteChannel();
    QVERIFY(m_server.waitForFinished(30000));
}

void TestHostileServers::failures_data()
{
    QTest::addColumn<QString>("where");   // a path, or "banner" for the other service
    QTest::addColumn<QString>("typed");   // what is typed instead of the plain address
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message"); // how the message starts; PORT stands for the server's
    const QString tooLarge = QStringLiteral("The document is larger than 256 MiB, so it was not shown.");
    const QString notHttp = QStringLiteral("The server's answer is not HTTP, so the page was not fetched (");
    QTest::newRow("a redirect's endless body stops at the limit")
        << QStringLiteral("/redirect-endless-body") << QString() << int(ErrorNumber::DocumentTooLarge) << tooLarge;
    QTest::newRow("a gzip bomb as a redirect's body stops at the limit")
        << QStringLiteral("/redirect-bomb") << QString() << int(ErrorNumber::DocumentTooLarge) << tooLarge;
    QTest::newRow("a header line over 100 KB is not out of memory")
        << QStringLiteral("/long-header") << QString() << int(CURLE_OUT_OF_MEMORY)
        << QStringLiteral("The server sent a header line longer than 100 KB, which Vellumin does not accept, so the page was not fetched.");
    QTest::newRow("100,000 header lines are too many headers")
        << QStringLiteral("/many-headers") << QString() << int(CURLE_RECV_ERROR)
        << QStringLiteral("The server sent more headers than Vellumin accepts, so the page was not fetched (Too large response headers");
    QTest::newRow("a bad chunk size is a malformed answer")
        << QStringLiteral("/bad-chunk") << QString() << int(CURLE_RECV_ERROR)
        << QStringLiteral("The server sent the page in malformed chunks, so it was not shown (");
    QTest::newRow("a garbage status line is not HTTP") << QStringLiteral("/garbage-status") << QString() << int(CURLE_UNSUPPORTED_PROTOCOL) << notHttp;
    QTest::newRow("an HTTP/0.9 answer is not HTTP") << QStringLiteral("/http09") << QString() << int(CURLE_UNSUPPORTED_PROTOCOL) << notHttp;
    QTest::newRow("a banner service on an http address is not HTTP") << QStringLiteral("banner/") << QString()
                                                                      << int(CURLE_UNSUPPORTED_PROTOCOL) << notHttp;
    QTest::newRow("a redirect loop with a password shows the user only")
        << QStringLiteral("/userinfo-loop") << QStringLiteral("http://user:secret@127.0.0.1:PORT/userinfo-loop")
        << int(CURLE_TOO_MANY_REDIRECTS)
        << QStringLiteral("Too many redirects: the page at http://user@127.0.0.1:PORT/userinfo-loop kept sending Vellumin elsewhere.");
    QTest::newRow("a refused redirect with a password shows the user only")
        << QStringLiteral("/redirect-ftp-password") << QString() << int(CURLE_UNSUPPORTED_PROTOCOL)
        << QStringLiteral("The page redirected to an address that is not http or https, which Vellumin does not follow: "
                          "ftp://user@127.0.0.1/file");
    QTest::newRow("a host that cannot be resolved is named as sent, in punycode")
        << QString() << QStringLiteral("http://аррӏе.invalid/") << int(CURLE_COULDNT_RESOLVE_HOST)
        << QStringLiteral("Could not resolve host: xn--80ak6aa92e.invalid");
    QTest::newRow("a password is left out of a connection failure")
        << QString() << QStringLiteral("http://user:secret@127.0.0.1:1/") << int(CURLE_COULDNT_CONNECT)
        << QStringLiteral("Could not connect to 127.0.0.1 port 1: ");
}

void TestHostileServers::failures()
{
    QFETCH(QString, where);
    QFETCH(QString, typed);
    QFETCH(int, number);
    QFETCH(QString, message);
    const QString port = m_http.section(u':', -1);
    message.replace(QStringLiteral("PORT"), port);
    CurlTransfer transfer;

    const std::optional<FetchResult> result =
        awaitValue(transfer.openURL(typed.isEmpty() ? address(where) : typed.replace(QStringLiteral("PORT"), port)));
    QVERIFY(result);
    QVERIFY(result->error);
    QVERIFY2(result->error->description.startsWith(message), qPrintable(result->error->description));
    QCOMPARE(result->error->number, number);
    QVERIFY(!result->error->description.contains(QLatin1String("secret")));
    QVERIFY(result->document.text.isEmpty());
}

void TestHostileServers::redirectsToInvisibleCharacters_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("two line separators") << QStringLiteral("/redirect-line-separators");
    QTest::newRow("a paragraph separator") << QStringLiteral("/redirect-paragraph-separator");
    QTest::newRow("a next-line character") << QStringLiteral("/redirect-next-line");
    QTest::newRow("a right-to-left override") << QStringLiteral("/redirect-bidi");
}

void TestHostileServers::redirectsToInvisibleCharacters()
{
    QFETCH(QString, path);
    CurlTransfer transfer;
    const std::optional<FetchResult> result = awaitValue(transfer.openURL(m_http + path));
    QVERIFY(result && result->error);
    QVERIFY2(result->error->description.startsWith(QLatin1String("The page redirected to an address that has ")),
             qPrintable(result->error->description));
    QCOMPARE(result->error->number, int(CURLE_URL_MALFORMAT));
    // Nothing was fetched from the address the server made up.
    QVERIFY(result->document.text.isEmpty());
}

void TestHostileServers::serverTextHandedOverAsSent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("markup as the Content-Type") << QStringLiteral("/rich-type")
                                                << QByteArray("<h1 style=color:red>Your files have been encrypted</h1>");
    QTest::newRow("a huge image as the Content-Type") << QStringLiteral("/image-type") << QByteArray("<img width=20000 height=20000>");
}

void TestHostileServers::serverTextHandedOverAsSent()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    CurlTransfer transfer;
    const std::optional<FetchResult> result = awaitValue(transfer.openURL(m_http + path));
    QVERIFY(result && !result->error);
    // The window shows it as plain text; the transfer hands it over byte for byte.
    QCOMPARE(result->document.contentType, contentType);
    QVERIFY(result->document.mimeType.isEmpty());
    QCOMPARE(result->document.text, QStringLiteral("<html>the page</html>"));
}

void TestHostileServers::stopEndsADripAtOnce()
{
    CurlTransfer transfer;
    QList<bool> busy;
    connect(&transfer, &Transfer::busyChanged, this, [&busy](bool b) { busy.append(b); });
    bool receiving = false;
    connect(&transfer, &Transfer::stateChanged, this, [&receiving](int s) { receiving |= s == InetState::ReceivingResponse; });
    std::optional<FetchResult> result;
    [](Pending<FetchResult> pending, std::optional<FetchResult> *out) -> Command {
        *out = co_await std::move(pending);
        co_return std::nullopt;
    }(transfer.openURL(m_http + QStringLiteral("/drip")), &result);
    QTRY_VERIFY(receiving);

    transfer.stop();
    // Stopped and freed before stop() returns; the waiting coroutine hears of it next.
    QVERIFY(!transfer.busy());
    QCOMPARE(busy, (QList<bool>{true, false}));
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->stopped);
    QVERIFY(!result->error);
    QVERIFY(result->document.text.isEmpty());
    // Stopping an idle transfer does nothing; the transfer fetches again.
    transfer.stop();
    QCOMPARE(busy.size(), 2);
    const std::optional<FetchResult> next = awaitValue(transfer.openURL(m_http + QStringLiteral("/page")));
    QVERIFY(next && !next->error && !next->stopped);
    QCOMPARE(next->document.text, QStringLiteral("<html>the page</html>"));
}

void TestHostileServers::escapeInTheWindowStops_data()
{
    QTest::addColumn<bool>("fromAddressBox");
    QTest::newRow("Escape in the view") << false;
    QTest::newRow("Escape in the address box") << true;
}

void TestHostileServers::escapeInTheWindowStops()
{
    QFETCH(bool, fromAddressBox);
    FakeServices fakes;
    Form1 form(fakes.services());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.pageView()->setTextRTF(QStringLiteral("what the user had"));
    form.txtURL()->setText(m_http + QStringLiteral("/drip"));
    QTest::mouseClick(form.connectButton(), Qt::LeftButton);
    QTRY_COMPARE(form.sbrStatus()->simpleText(), QStringLiteral("receiving response..."));

    QWidget *target = fromAddressBox ? static_cast<QWidget *>(form.txtURL()) : form.rchtxtHTML();
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Escape);

    QVERIFY(!form.Inet1()->busy());
    QTRY_COMPARE(form.sbrStatus()->simpleText(), QStringLiteral("transfer stopped"));
    QCOMPARE(form.rchtxtHTML()->text(), QStringLiteral("what the user had"));
    QVERIFY(fakes.messageBox.prompts.isEmpty());
}

QTEST_MAIN(TestHostileServers)
#include "tst_hostileservers.moc"
