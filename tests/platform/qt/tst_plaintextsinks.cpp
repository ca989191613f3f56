#include "DocumentDetails.h"
#include "ErrorReport.h"
#include "QtMessageBox.h"
#include "QtStatusBar.h"
#include "Transfer.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

// The window's places for text that came from the network, each with the text a
// hostile server would send: whatever it holds, a person sees exactly its characters.
class TestPlainTextSinks : public QObject
{
    Q_OBJECT

private slots:
    void detailsTooltip_data();
    void detailsTooltip();
    void errorBox_data();
    void errorBox();
};

namespace {

// What Qt shows for a tooltip, read the way its tooltip label reads it.
struct Shown
{
    QString text;
    int images = 0;
    int headings = 0;
};

Shown asQtShowsIt(const QString &toolTip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip))
        document.setHtml(toolTip);
    else
        document.setPlainText(toolTip);
    Shown shown{document.toPlainText()};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            ++shown.headings;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isImageFormat())
                ++shown.images;
        }
    }
    return shown;
}

QString hostileDetails()
{
    FetchedDocument document;
    // "&lt;" on the first line is enough for Qt to read the whole tooltip as markup.
    document.facts.address = QStringLiteral("http://user:secret@evil.example/?a=&lt;b&gt;");
    document.facts.protocol = QStringLiteral("HTTP/1.1");
    document.facts.status = 200;
    document.facts.encoding = "UTF-8";
    document.contentType = "<h1 style=color:red>Your files have been encrypted</h1><img width=20000 height=20000>\x85Pay now";
    return documentDetails(document);
}

} // namespace

void TestPlainTextSinks::detailsTooltip_data()
{
    QTest::addColumn<QString>("details");

    QTest::newRow("a server's banner and huge image in the document's details") << hostileDetails();
    QTest::newRow("markup on the first line")
        << QStringLiteral("<h1 style=color:red>Your files have been encrypted</h1>\n<img width=20000 height=20000>");
    QTest::newRow("an entity on the first line, markup below")
        << QStringLiteral("Address: http://x/?&lt;\n<b>bold</b> <a href=http://evil.example/>link</a>");
    QTest::newRow("a doctype") << QStringLiteral("<!DOCTYPE html><table><tr><td>cell");
    QTest::newRow("runs of spaces and plain lines")
        << QStringLiteral("Address: http://example.com/\nContent-Type: text/html;   charset=utf-8\nTime: 3 ms");
}

void TestPlainTextSinks::detailsTooltip()
{
    QFETCH(QString, details);
    QtStatusBar bar;
    bar.setDetails(details);

    // Shown for real, as when the pointer rests on the bar, the tip stays the size of
    // its words. Read before any painting: a tip laid out for a 20000-pixel image
    // would take gigabytes to draw.
    bar.resize(400, 24);
    QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), bar.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&bar, &rest);
    const QWidget *tip = nullptr;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            tip = widget;
    }
    QVERIFY(tip);
    const QSize screen = bar.screen()->availableSize();
    const QSize tipSize = tip->size();
    QToolTip::hideText();
    QVERIFY2(tipSize.width() <= screen.width() && tipSize.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(tipSize.width()).arg(tipSize.height())));

    const Shown shown = asQtShowsIt(bar.toolTip());
    QCOMPARE(shown.text, details);
    QCOMPARE(shown.images, 0);
    QCOMPARE(shown.headings, 0);
    QCOMPARE(bar.accessibleDescription(), details);
    QVERIFY(!bar.toolTip().contains(QLatin1String("secret")));

    // The status line itself never reads markup either.
    bar.setSimpleText(details);
    const QLabel *line = bar.findChild<QLabel *>();
    QVERIFY(line);
    QCOMPARE(line->textFormat(), Qt::PlainText);

    // Cleared details leave no tooltip, not an empty one.
    bar.setDetails(QString());
    QVERIFY(bar.toolTip().isEmpty());
}

void TestPlainTextSinks::errorBox_data()
{
    QTest::addColumn<RuntimeError>("error");
    QTest::addColumn<QString>("shown");

    QTest::newRow("line separators from a redirect stay on one line")
        << RuntimeError{3, QStringLiteral("The address is not valid: http://x\u2028\u2028Your session has expired. Call 555-0100/")}
        << QStringLiteral("Error 3\n\nThe address is not valid: http://x\\u{2028}\\u{2028}Your session has expired. Call 555-0100/");
    QTest::newRow("a right-to-left override cannot turn a host round")
        << RuntimeError{6, QStringLiteral("Could not resolve host: a\u202Emoc.elppa")}
        << QStringLiteral("Error 6\n\nCould not resolve host: a\\u{202E}moc.elppa");
    QTest::newRow("libcurl's words with a line feed and an isolate")
        << RuntimeError{56, QStringLiteral("The page could not be fetched: bad\nthing\u2067 happened\u0085")}
        << QStringLiteral("Error 56\n\nThe page could not be fetched: bad\\u{000A}thing\\u{2067} happened\\u{0085}");
    QTest::newRow("markup is shown as its characters")
        << RuntimeError{1003, QStringLiteral("The address has an invalid host: <h1>a|b</h1><img width=20000 height=20000>")}
        << QStringLiteral("Error 1003\n\nThe address has an invalid host: <h1>a|b</h1><img width=20000 height=20000>");
}

void TestPlainTextSinks::errorBox()
{
    QFETCH(RuntimeError, error);
    QFETCH(QString, shown);

    // The box runs its own loop; the first event in it is the moment to read it.
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        text = box->text();
        format = box->textFormat();
        box->accept();
    });
    QtMessageBox messageBox;
    reportError(messageBox, error);

    QVERIFY(seen);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, shown);
    for (QChar c : {QChar(0x2028), QChar(0x2029), QChar(0x202E), QChar(0x2067), QChar(0x0085)})
        QVERIFY(!text.contains(c));
}

QTEST_MAIN(TestPlainTextSinks)
#include "tst_plaintextsinks.moc"
